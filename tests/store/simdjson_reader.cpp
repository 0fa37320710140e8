// The reader the program had before its own: simdjson's DOM checks the text (JSON grammar, UTF-8
// everywhere, nothing but JSON white space around the document, nesting), a walk applies the
// document's rules. Kept beside the tests as the judge the program's reader must agree with.

#include <simdjson.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "simdjson_reader.h"

namespace store {

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

Failure refused(std::string what) {
    return Failure{std::move(what)};
}

// A walk that also notes whether a known number read as zero: simdjson reads "-0" as the
// integer 0, so such a document is checked again for a negative zero.
struct Walk {
    bool zero_seen = false;
};

Result<std::uint64_t> read_unsigned(element value, std::uint64_t max, const char* name, Walk& walk) {
    std::uint64_t number = 0;
    switch (value.type()) {
        case element_type::INT64: {
            const std::int64_t signed_number = value.get_int64().value_unsafe();
            if (signed_number < 0)
                return refused(std::string(name) + " is negative");
            number = static_cast<std::uint64_t>(signed_number);
            break;
        }
        case element_type::UINT64:
            number = value.get_uint64().value_unsafe();
            break;
        default:
            return refused(std::string(name) + " is not a non-negative integer");
    }
    if (number > max)
        return refused(std::string(name) + " is out of range");
    walk.zero_seen |= number == 0;
    return number;
}

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t max_u32 = std::numeric_limits<std::uint32_t>::max();

// One member of a record (store::record_members), read by its kind into the record.
Result<void> read_member(const RecordMember& member, element value, Item& item, Walk& walk) {
    const std::string quoted = "\"" + std::string(member.name) + "\"";
    if (member.number != nullptr) {
        auto number = read_unsigned(value, max_u64, quoted.c_str(), walk);
        if (!number)
            return Failure{number.error()};
        item.*member.number = *number;
        return {};
    }
    if (member.text != nullptr) {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS)
            return refused(quoted + " is not a string");
        item.*member.text = text;
        return {};
    }
    bool flag = false;
    if (value.get_bool().get(flag) != simdjson::SUCCESS)
        return refused(quoted + " is not true or false");
    item.*member.flag = flag;
    return {};
}

Result<Item> read_record(element value, Walk& walk) {
    Item item;
    if (value.type() == element_type::OBJECT) {
        bool seen[std::size(record_members)] = {};
        for (const auto [key, member] : object(value)) {
            for (std::size_t i = 0; i < std::size(record_members); ++i) {
                if (key != record_members[i].name)
                    continue;
                if (std::exchange(seen[i], true))
                    return refused("\"" + std::string(key) + "\" occurs twice");
                if (auto read = read_member(record_members[i], member, item, walk); !read)
                    return Failure{read.error()};
            }
        }
        return item;
    }
    if (value.type() == element_type::ARRAY) {
        const array elements(value);
        if (elements.size() > std::size(record_members))
            return refused("a record array has more elements than a record has members");
        std::size_t i = 0;
        for (const element member : elements)
            if (auto read = read_member(record_members[i++], member, item, walk); !read)
                return Failure{read.error()};
        return item;
    }
    return refused("a record is neither an object nor an array");
}

Result<std::vector<Item>> read_items(element value, Walk& walk) {
    if (value.type() != element_type::ARRAY)
        return refused("\"items\" is not an array");
    const array elements(value);
    std::vector<Item> items;
    items.reserve(elements.size());
    for (const element record : elements) {
        auto item = read_record(record, walk);
        if (!item)
            return Failure{item.error()};
        items.push_back(std::move(*item));
    }
    return items;
}

Result<bool> read_dark(element value) {
    bool dark = true;
    if (value.get_bool().get(dark) != simdjson::SUCCESS)
        return refused("\"dark\" is not true or false");
    return dark;
}

// One member of the document, by its place in the object form or the array form.
enum class Member { schema, next_id, items, dark };

Result<void> read_member(Member which, element value, DataEnvelope& envelope, Walk& walk) {
    switch (which) {
        case Member::schema: {
            auto schema = read_unsigned(value, max_u32, "\"schema\"", walk);
            if (!schema)
                return Failure{schema.error()};
            envelope.schema = static_cast<std::uint32_t>(*schema);
            return {};
        }
        case Member::next_id: {
            auto next_id = read_unsigned(value, max_u64, "\"next_id\"", walk);
            if (!next_id)
                return Failure{next_id.error()};
            envelope.next_id = *next_id;
            return {};
        }
        case Member::items: {
            auto items = read_items(value, walk);
            if (!items)
                return Failure{items.error()};
            envelope.items = std::move(*items);
            return {};
        }
        case Member::dark: {
            auto dark = read_dark(value);
            if (!dark)
                return Failure{dark.error()};
            envelope.dark = *dark;
            return {};
        }
    }
    return {};
}

Result<DataEnvelope> read_document(element root, Walk& walk) {
    DataEnvelope envelope;
    if (root.type() == element_type::OBJECT) {
        static constexpr std::pair<std::string_view, Member> names[] = {{"schema", Member::schema},
                                                                        {"next_id", Member::next_id},
                                                                        {"items", Member::items},
                                                                        {"dark", Member::dark}};
        bool seen[4] = {};
        for (const auto [key, value] : object(root)) {
            for (const auto& [name, which] : names) {
                if (key != name)
                    continue;
                if (std::exchange(seen[static_cast<int>(which)], true))
                    return refused("\"" + std::string(name) + "\" occurs twice");
                if (auto read = read_member(which, value, envelope, walk); !read)
                    return Failure{read.error()};
            }
        }
        for (const auto& [name, which] : names)
            if (!seen[static_cast<int>(which)] && which != Member::dark)
                return refused("\"" + std::string(name) + "\" is missing");
        return envelope;
    }
    if (root.type() == element_type::ARRAY) {
        const array elements(root);
        if (elements.size() < 3 || elements.size() > 4)
            return refused("the document array does not have three or four elements");
        static constexpr Member order[] = {Member::schema, Member::next_id, Member::items, Member::dark};
        std::size_t i = 0;
        for (const element value : elements)
            if (auto read = read_member(order[i++], value, envelope, walk); !read)
                return Failure{read.error()};
        return envelope;
    }
    return refused("the document is neither an object nor an array");
}

// A copy of the text in which every number that is not a plain integer simdjson can hold
// (a negative number, one with a fraction or exponent, or one above 2^64-1) reads "-1" instead,
// padded with spaces to its length. Where the document's rules ask for a non-negative integer,
// "-1" is refused exactly as the original is; in skipped members any number is as good as
// another. So "-0" is told from "0", and huge numbers in skipped members do not stop the reader.
std::string neutralize_numbers(std::string_view text) {
    std::string copy(text);
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    while (i < copy.size()) {
        const char c = copy[i];
        if (c == '"') {  // skip the string
            for (++i; i < copy.size() && copy[i] != '"'; ++i)
                i += copy[i] == '\\' ? 1 : 0;
            ++i;
            continue;
        }
        if (c != '-' && !is_digit(c)) {
            ++i;
            continue;
        }
        // A number token: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
        const std::size_t start = i;
        std::size_t k = i + (c == '-' ? 1 : 0);
        const std::size_t digits_start = k;
        while (k < copy.size() && is_digit(copy[k]))
            ++k;
        const std::size_t digits = k - digits_start;
        bool well_formed = digits > 0 && (digits == 1 || copy[digits_start] != '0');
        bool plain = c != '-';
        if (k < copy.size() && copy[k] == '.') {
            plain = false;
            const std::size_t fraction_start = ++k;
            while (k < copy.size() && is_digit(copy[k]))
                ++k;
            well_formed &= k > fraction_start;
        }
        if (k < copy.size() && (copy[k] == 'e' || copy[k] == 'E')) {
            plain = false;
            ++k;
            if (k < copy.size() && (copy[k] == '+' || copy[k] == '-'))
                ++k;
            const std::size_t exponent_start = k;
            while (k < copy.size() && is_digit(copy[k]))
                ++k;
            well_formed &= k > exponent_start;
        }
        const std::string_view integer(copy.data() + digits_start, digits);
        const bool fits = digits < 20 || (digits == 20 && integer <= "18446744073709551615");
        if (well_formed && (!plain || !fits))
            copy.replace(start, k - start, "-1" + std::string(k - start - 2, ' '));
        i = k;
    }
    return copy;
}

bool starts_with_byte_order_mark(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF");
}

Result<DataEnvelope> parse_text(std::string_view text) {
    if (starts_with_byte_order_mark(text))
        return refused("the text begins with a byte-order mark");
    // One parser for every text: its buffers are kept, and the judgement is the same.
    thread_local simdjson::dom::parser parser;
    element root;
    Walk walk;
    simdjson::error_code error = parser.parse(text.data(), text.size()).get(root);
    const bool number_refused = error == simdjson::NUMBER_ERROR;
    if (error && !number_refused)
        return refused(simdjson::error_message(error));
    Result<DataEnvelope> envelope =
        number_refused ? Result<DataEnvelope>(Failure{}) : read_document(root, walk);
    if (number_refused || (envelope && walk.zero_seen && text.find("-0") != std::string_view::npos)) {
        const std::string checked = neutralize_numbers(text);
        if (auto again = parser.parse(checked).get(root); again != simdjson::SUCCESS)
            return refused(simdjson::error_message(again));
        walk = {};
        envelope = read_document(root, walk);
    }
    return envelope;
}

}  // namespace

namespace simdjson_reader {

Result<DataEnvelope> parse_envelope(std::string_view text) {
    return parse_text(text);
}

}  // namespace simdjson_reader

}  // namespace store
