// The data file's own rules, read through JsonPull (json_pull.h), which judges the JSON itself:
// which members the document and a record hold, in the object form or the array form, what an
// absent member becomes, and how many records a list may hold. Nothing of the text is kept but
// the records made from it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "store/envelope_pieces.h"
#include "store/json_pull.h"
#include "store/store.h"

namespace store {

namespace {

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t max_u32 = std::numeric_limits<std::uint32_t>::max();

// --- Values -------------------------------------------------------------------------------------

// A plain non-negative integer, no larger than `max`: no sign (not even -0), fraction or exponent.
bool read_unsigned(JsonPull& json, std::uint64_t max, std::uint64_t& out) {
    JsonNumber number;
    if (json.peek() != JsonKind::number)
        return json.refuse("a number is required");
    if (!json.number(number))
        return false;
    if (!number.plain)
        return json.refuse("a number is not a plain non-negative integer");
    if (!number.fits || number.value > max)
        return json.refuse("a number is out of range");
    out = number.value;
    return true;
}

bool read_string(JsonPull& json, std::string& out) {
    return json.peek() == JsonKind::string ? json.string(out) : json.refuse("a string is required");
}

bool read_boolean(JsonPull& json, bool& out) {
    return json.peek() == JsonKind::boolean ? json.boolean(out) : json.refuse("true or false is required");
}

// --- Members by name or by place ----------------------------------------------------------------

// An object or an array whose members are `members` (else refused for `neither`): in the object
// form by name, in any order, each at most once, a member of any other name skipped whatever it
// holds; in the array form by place, in the table's order, no more elements than there are
// members. `seen` gets a bit for each member read; an absent member leaves `target` as it was.
template <class Member, std::size_t count, class Context, class Target>
bool read_members(JsonPull& json, std::span<const Member, count> members, const char* neither,
                  Context& context, Target& target, std::uint32_t& seen) {
    static_assert(count <= 32, "one bit of `seen` for each member");
    seen = 0;
    const JsonKind kind = json.peek();
    if (kind != JsonKind::object && kind != JsonKind::array)
        return json.refuse(neither);
    if (kind == JsonKind::object) {
        if (!json.open_object())
            return false;
        std::string_view name;
        while (json.next_member(name)) {
            const auto member = std::find_if(members.begin(), members.end(),
                                             [&](const Member& known) { return known.name == name; });
            if (member == members.end()) {
                if (!json.skip_value())
                    return false;
                continue;
            }
            const std::uint32_t bit = std::uint32_t{1} << (member - members.begin());
            if (seen & bit)
                return json.refuse("a member occurs twice");
            seen |= bit;
            if (!member->read(context, target))
                return false;
        }
        return !json.failed();
    }
    if (!json.open_array())
        return false;
    std::size_t place = 0;
    while (json.next_element()) {
        if (place == count)
            return json.refuse("an array holds more elements than there are members");
        seen |= std::uint32_t{1} << place;
        if (!members[place++].read(context, target))
            return false;
    }
    return !json.failed();
}

// --- A record -----------------------------------------------------------------------------------

// How the reader takes each member of a record (record_members, store/envelope.h): by its kind.
struct MemberReader {
    std::string_view name;
    bool (*read)(JsonPull& json, Item& item);
};

template <std::size_t I>
bool read_member(JsonPull& json, Item& item) {
    constexpr RecordMember member = record_members[I];
    if constexpr (member.number != nullptr)
        return read_unsigned(json, max_u64, item.*member.number);
    else if constexpr (member.text != nullptr)
        return read_string(json, item.*member.text);
    else
        return read_boolean(json, item.*member.flag);
}

template <std::size_t... I>
constexpr std::array<MemberReader, sizeof...(I)> member_readers(std::index_sequence<I...>) {
    return {MemberReader{record_members[I].name, read_member<I>}...};
}

constexpr auto record_readers = member_readers(std::make_index_sequence<std::size(record_members)>());

bool read_record(JsonPull& json, Item& item) {
    std::uint32_t seen = 0;
    return read_members(json, std::span(record_readers), "a record is neither an object nor an array", json,
                        item, seen);
}

// --- The document -------------------------------------------------------------------------------

struct DocumentRead {
    JsonPull& json;
    std::size_t expected_size = 0;  // the text's size when known, 0 if not
    bool too_many_records = false;
};

bool read_items(DocumentRead& read, std::vector<Item>& items) {
    JsonPull& json = read.json;
    if (json.peek() != JsonKind::array)
        return json.refuse("\"items\" is not an array");
    const std::size_t start = json.position() + 1;  // after the bracket
    if (!json.open_array())
        return false;
    while (json.next_element()) {
        if (items.size() == max_records) {
            read.too_many_records = true;
            return json.refuse("the list holds more records than a data file can");
        }
        // The last step of the list's growth stops at the most records it may hold.
        if (items.size() == items.capacity() && items.capacity() > max_records / 2)
            items.reserve(max_records);
        items.emplace_back();
        if (!read_record(json, items.back()))
            return false;
        // The list's room, reckoned from the text its first records took: a long list is not
        // moved again and again as it grows, each move touching fresh memory. Never more room
        // than the text has bytes (each record takes more memory than its text) or than a list
        // may hold, and a room refused is no failure: the list then grows as it would have.
        constexpr std::size_t sample = 1024;
        const std::size_t expected_size = read.expected_size;
        if (items.size() == sample && expected_size > json.position()) {
            const std::size_t per_record = std::max<std::size_t>(1, (json.position() - start) / sample);
            const std::size_t expected = (expected_size - start) / per_record;
            try {
                items.reserve(
                    std::min({expected + expected / 16, expected_size / sizeof(Item), max_records}));
            } catch (const std::bad_alloc&) {
            }
        }
    }
    return !json.failed();
}

bool read_schema(DocumentRead& read, DataEnvelope& envelope) {
    std::uint64_t schema = 0;
    if (!read_unsigned(read.json, max_u32, schema))
        return false;
    envelope.schema = static_cast<std::uint32_t>(schema);
    return true;
}

struct DocumentMember {
    std::string_view name;
    bool required;  // else an absent one keeps DataEnvelope's default
    bool (*read)(DocumentRead& read, DataEnvelope& envelope);
};

// The document's members, in the order of its array form, which may leave out only the last.
constexpr DocumentMember document_members[] = {
    {"schema", true, read_schema},
    {"next_id", true,
     [](DocumentRead& read, DataEnvelope& envelope) {
         return read_unsigned(read.json, max_u64, envelope.next_id);
     }},
    {"items", true,
     [](DocumentRead& read, DataEnvelope& envelope) { return read_items(read, envelope.items); }},
    {"dark", false,
     [](DocumentRead& read, DataEnvelope& envelope) { return read_boolean(read.json, envelope.dark); }},
};
constexpr std::uint32_t required_document_members = [] {
    std::uint32_t required = 0;
    for (std::size_t i = 0; i < std::size(document_members); ++i) {
        required |= document_members[i].required ? std::uint32_t{1} << i : 0;
    }
    return required;
}();

Result<DataEnvelope> read_document(DocumentRead& read, bool& blank) {
    JsonPull& json = read.json;
    DataEnvelope envelope;
    const JsonKind kind = json.peek();
    if (kind == JsonKind::end) {
        blank = true;
        return Failure{"the text holds no document"};
    }
    std::uint32_t seen = 0;
    bool whole = false;
    if (read_members(json, std::span(document_members), "the document is neither an object nor an array",
                     read, envelope, seen)) {
        if ((seen & required_document_members) != required_document_members)
            whole = json.refuse("\"schema\", \"next_id\" or \"items\" is missing");
        else if (json.peek() != JsonKind::end)
            whole = json.refuse("something follows the document");
        else
            whole = true;
    }
    if (!whole)
        return Failure{json.error()};
    return envelope;
}

}  // namespace

// A list whose records do not fit in memory is refused like any other text: the exception stays
// here, and the records made so far are given back as it unwinds.
constexpr char out_of_memory[] = "no memory";  // short: made without memory of its own

EnvelopeRead read_envelope_in_pieces(const ReadPiece& read, std::size_t expected_size) {
    try {
        JsonPull json(read, expected_size);
        DocumentRead document{json, expected_size};
        bool blank = false;
        EnvelopeRead result{read_document(document, blank), false, false, false, std::nullopt};
        if (!result.envelope)
            json.read_to_end();
        result.unreadable = json.unreadable();
        result.blank = blank && !result.unreadable;
        result.too_many_records = document.too_many_records && !result.unreadable;
        if (result.unreadable)
            result.envelope = Failure{"the text could not be read"};
        return result;
    } catch (const std::bad_alloc&) {
        return EnvelopeRead{Failure{out_of_memory}, false, false, true, std::nullopt};
    }
}

// The whole text as the one piece there is.
Result<DataEnvelope> parse_envelope(std::string_view text) {
    std::size_t at = 0;
    return read_envelope_in_pieces(
               [&](char* into, std::size_t room) -> Result<std::size_t> {
                   const std::size_t count = std::min(room, text.size() - at);
                   text.copy(into, count, at);
                   at += count;
                   return count;
               },
               text.size())
        .envelope;
}

}  // namespace store
