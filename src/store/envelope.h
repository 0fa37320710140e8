#pragma once
// One record, and the persisted whole as the data file holds it.

#include <cstdint>
#include <string>
#include <vector>

namespace store {

// The layout of the data file this program writes; a file of an older layout reads too.
inline constexpr std::uint32_t current_schema = 1;

struct Item {
    std::uint64_t id = 0;
    std::string title;  // UTF-8; may be empty

    bool operator==(const Item&) const = default;
};

struct DataEnvelope {
    std::uint32_t schema = current_schema;
    std::uint64_t next_id = 1;
    std::vector<Item> items;
    bool dark = true;

    bool operator==(const DataEnvelope&) const = default;
};

}  // namespace store
