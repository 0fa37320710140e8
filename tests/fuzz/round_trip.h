#pragma once
// What every text the reader accepts must survive: written back and read again it is the same
// document, written once more the same bytes; and the start-up's reader (the text parsed where it
// was read) agrees with the plain one on every text, accepted or refused.

#include <string>
#include <string_view>

#include "store/envelope_in_place.h"
#include "store/store.h"

// Empty when the text keeps the rules; else what went wrong.
inline std::string round_trip_fault(std::string_view text) {
    const Result<DataEnvelope> first = parse_envelope(text);
    std::string padded(text);
    padded.append(envelope_padding, '\x7F');
    const Result<DataEnvelope> as_read = parse_envelope_padded(std::string_view(padded.data(), text.size()));
    if (first.ok() != as_read.ok() || (first && !(*first == *as_read))) {
        return "the reader of a read file disagrees with the plain reader";
    }
    if (!first) {
        return {};
    }
    App app;
    app.schema = first->schema;
    app.next_id = first->next_id;
    app.items = first->items;
    app.dark = first->dark;
    const std::string written = serialize_envelope(app);
    const Result<DataEnvelope> second = parse_envelope(written);
    if (!second) {
        return "the written text is refused: " + second.error();
    }
    if (!(*second == *first)) {
        return "the written text reads as another document";
    }
    App again;
    again.schema = second->schema;
    again.next_id = second->next_id;
    again.items = second->items;
    again.dark = second->dark;
    if (serialize_envelope(again) != written) {
        return "written twice, the texts differ";
    }
    return {};
}
