#pragma once
// Undo and redo of the changes to the list and the theme. Each step keeps what takes it back and
// what does it again, and no step holds a copy of the list: a clear or a restore keeps the records
// it took away (moved out of the list), a deletion the records it removed, an edit the title
// before it.
// The history lasts while the program runs; a new change drops the steps that were undone.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/envelope.h"

namespace store {

struct Step {
    enum class Kind { add, remove, clear, edit, theme, restore };
    Kind kind = Kind::add;
    // add: the record added; remove: the records removed; edit: the record (its key) and its
    // other title. Each with its place in the list when it was there. A record is found again
    // by its key alone: ids may repeat.
    std::vector<std::pair<std::size_t, Item>> records;
    std::vector<Item> list;  // clear, restore: the records it took away
};

struct History {
    std::vector<Step> done;    // the last one is undone first
    std::vector<Step> undone;  // the last one is redone first
    // The record whose title is being edited in a stretch that already has its step: the letters
    // typed in one stretch of editing one field are undone together.
    std::optional<RecordKey> editing;
};

}  // namespace store
