#pragma once
// One record, and the persisted whole as the data file holds it.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// The layout of the data file this program writes; a file of an older layout reads too.
inline constexpr std::uint32_t current_schema = 1;

// What tells one record from every other while the program runs. The file's ids cannot: a
// hand-edited file may repeat them (records without one all read as 0). Never written.
using RecordKey = std::uint64_t;
// A key no record of this run has had: counted from 1 on any thread (the data file is read on one
// of its own).
RecordKey new_record_key();

struct Item {
    std::uint64_t id = 0;
    std::string title;  // UTF-8; may be empty
    // Given as the record is made (read, added); a copy is the same record, and keeps it.
    RecordKey key = new_record_key();

    // Records are equal by what the file holds of them (record_members).
    bool operator==(const Item& other) const;
};

// A member of a record as the data file holds it: its name and the field it holds, one of a number
// (not negative, at most 2^64 - 1), a string (UTF-8) or true/false.
struct RecordMember {
    std::string_view name;
    std::uint64_t Item::*number = nullptr;
    std::string Item::*text = nullptr;
    bool Item::*flag = nullptr;
};

// The members of a record, in the order they are written, which is also the order of a record's
// array form: a new member goes last, so that the arrays of an older data file still read. The
// reader, the writer, the shortest record a file can hold and the tests' judge all follow this
// table: a new persisted member is its field in Item and a line here. A member absent from a file
// keeps Item's default, which is how a record of an older data file reads.
inline constexpr RecordMember record_members[] = {
    {"id", &Item::id, nullptr, nullptr},
    {"title", nullptr, &Item::title, nullptr},
};

inline bool Item::operator==(const Item& other) const {
    for (const RecordMember& member : record_members) {
        const bool same = member.number != nullptr ? this->*member.number == other.*member.number
                          : member.text != nullptr ? this->*member.text == other.*member.text
                                                   : this->*member.flag == other.*member.flag;
        if (!same)
            return false;
    }
    return true;
}

// The fewest bytes the writer gives a record: the comma before it, its braces, and each member at
// its shortest (a number of one digit, an empty string, true), each on a line of its own.
inline constexpr std::size_t shortest_written_record = [] {
    std::size_t bytes = 1 + 6 + 6;  // ",", "\n    {", "\n    }"
    for (const RecordMember& member : record_members) {
        const std::size_t value = member.number != nullptr ? 1 : member.text != nullptr ? 2 : 4;
        bytes += 1 + 6 + 1 + member.name.size() + 1 + 2 + value;  // "\n", indent, "name", ": ", value
    }
    return bytes + std::size(record_members) - 1;  // the commas between members
}();

struct DataEnvelope {
    std::uint32_t schema = current_schema;
    std::uint64_t next_id = 1;
    std::vector<Item> items;
    bool dark = true;

    bool operator==(const DataEnvelope&) const = default;
};

}  // namespace store
