#pragma once
// One record, and the persisted whole as the data file holds it.

#include <cstdint>
#include <string>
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

    // Records are equal by what the file holds of them.
    bool operator==(const Item& other) const { return id == other.id && title == other.title; }
};

struct DataEnvelope {
    std::uint32_t schema = current_schema;
    std::uint64_t next_id = 1;
    std::vector<Item> items;
    bool dark = true;

    bool operator==(const DataEnvelope&) const = default;
};

}  // namespace store
