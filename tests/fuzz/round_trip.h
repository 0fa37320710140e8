#pragma once
// What every text the reader accepts must survive: written back and read again it is the same
// document, written once more the same bytes. And on every text, accepted or refused, three
// readers agree: the reader of a whole text, the start-up's reader of a file in pieces, and the
// simdjson-based reader the program had before (tests/store/simdjson_reader.h), the judge of
// what is well-formed.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "../store/simdjson_reader.h"
#include "store/envelope_pieces.h"
#include "store/store.h"
#include "store/versions_keeping.h"

namespace store {

// Empty when the text keeps the rules; else what went wrong.
inline std::string round_trip_fault(std::string_view text) {
    const Result<store::DataEnvelope> first = parse_envelope(text);
    std::size_t at = 0;
    const EnvelopeRead in_pieces = read_envelope_in_pieces(
        [&](char* into, std::size_t room) -> Result<std::size_t> {
            const std::size_t count = std::min({std::size_t{3}, room, text.size() - at});  // cuts every token
            text.copy(into, count, at);
            at += count;
            return count;
        },
        text.size());
    if (first.ok() != in_pieces.envelope.ok() || (first && !(*first == *in_pieces.envelope)))
        return "the reader of a file in pieces disagrees with the reader of a whole text";
    const Result<store::DataEnvelope> judged = simdjson_reader::parse_envelope(text);
    if (first.ok() != judged.ok() || (first && !(*first == *judged))) {
        return first ? "the reader accepts what simdjson's refuses or reads otherwise"
                     : "the reader refuses what simdjson's accepts: " + first.error();
    }
    if (!first)
        return {};
    const store::DataEnvelope& document = *first;
    // A listing's first titles, read from the head of the text, are the document's own.
    if (text.size() <= version_head_bytes) {
        std::size_t from = 0;
        const std::vector<std::string> titles = titles_at_head(
            [&](char* into, std::size_t room) -> Result<std::size_t> {
                const std::size_t count = std::min({std::size_t{5}, room, text.size() - from});
                text.copy(into, count, from);
                from += count;
                return count;
            },
            text.size());
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < document.items.size() && i < version_titles_shown; ++i)
            expected.push_back(document.items[i].title);
        if (titles != expected)
            return "the first titles a listing reads are not the document's";
    }
    const std::string written = store::serialize_envelope(document);
    if (store::envelope_text_size(document) != written.size() ||
        !store::envelope_text_fits(document, written.size()) ||
        store::envelope_text_fits(document, written.size() - 1))
        return "the size the save checks is not the written text's";
    const Result<store::DataEnvelope> second = parse_envelope(written);
    if (!second)
        return "the written text is refused: " + second.error();
    if (!(*second == *first))
        return "the written text reads as another document";
    if (store::serialize_envelope(*second) != written)
        return "written twice, the texts differ";
    return {};
}

}  // namespace store
