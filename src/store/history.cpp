// Undo and redo: each step is taken back, or done again, in place, and moves over to the other
// side of the history.

#include <algorithm>
#include <cassert>
#include <utility>

#include "store/store.h"

namespace store {

namespace {

// The record with this key, looked for first at its old place, where it nearly always stands.
Item* find_record(std::vector<Item>& items, std::size_t place, RecordKey key) {
    if (place < items.size() && items[place].key == key)
        return &items[place];
    const auto found =
        std::find_if(items.begin(), items.end(), [key](const Item& item) { return item.key == key; });
    return found == items.end() ? nullptr : &*found;
}

// Puts the step's records back at their places, in the order of the places.
void put_back(std::vector<Item>& items, Step& step) {
    for (auto& [place, item] : step.records) {
        const auto at = items.begin() + static_cast<std::ptrdiff_t>(std::min(place, items.size()));
        items.insert(at, std::move(item));
    }
}

// Takes the step's records out of the list again, each by its key, into the step.
void take_out(std::vector<Item>& items, Step& step) {
    for (auto record = step.records.rbegin(); record != step.records.rend(); ++record) {
        Item* item = find_record(items, record->first, record->second.key);
        if (item == nullptr)
            continue;
        record->second = std::move(*item);
        items.erase(items.begin() + (item - items.data()));
    }
}

// A step and its opposite differ only in which way it goes: an add taken back is a removal of the
// same record, a clear or a restore taken back swaps the list back, an edit swaps the titles.
void apply(Session& session, Step& step, bool taking_back) {
    // Only a clear and a restore keep a list; every other step of the list keeps its records.
    [[maybe_unused]] const bool keeps_list =
        step.kind == Step::Kind::clear || step.kind == Step::Kind::restore;
    assert(keeps_list ? step.records.empty() : step.kind == Step::Kind::theme || !step.records.empty());
    switch (step.kind) {
        case Step::Kind::add:
        case Step::Kind::remove:
            // An add taken back and a removal done again take the records out; the other two
            // put them back.
            if (taking_back == (step.kind == Step::Kind::add))
                take_out(session.document.items, step);
            else
                put_back(session.document.items, step);
            break;
        case Step::Kind::clear:
        case Step::Kind::restore:
            std::swap(session.document.items, step.list);
            break;
        case Step::Kind::edit:
            for (auto& [place, other] : step.records)
                if (Item* item = find_record(session.document.items, place, other.key))
                    std::swap(item->title, other.title);
            break;
        case Step::Kind::theme:
            session.document.dark = !session.document.dark;
            break;
    }
}

std::optional<Step::Kind> move_step(Session& session, std::vector<Step>& from, std::vector<Step>& to,
                                    bool taking_back) {
    session.history.editing.reset();
    if (from.empty())
        return std::nullopt;
    Step step = std::move(from.back());
    from.pop_back();
    apply(session, step, taking_back);
    const Step::Kind kind = step.kind;
    to.push_back(std::move(step));
    note_change(session);
    return kind;
}

}  // namespace

void note_title_edit(Session& session, RecordKey key, std::string before) {
    History& history = session.history;
    if (history.editing == key)
        return;
    const Item* item = find_record(session.document.items, 0, key);
    assert(item != nullptr && "a title is edited in a record of the list");
    if (item == nullptr)
        return;
    history.editing = key;
    history.undone.clear();
    const auto place = static_cast<std::size_t>(item - session.document.items.data());
    Item other = *item;  // the record itself (its key), with its title before the edit
    other.title = std::move(before);
    history.done.push_back(Step{Step::Kind::edit, {{place, std::move(other)}}, {}});
}

void end_title_edit(Session& session, RecordKey key) {
    History& history = session.history;
    if (history.editing != key)
        return;
    history.editing.reset();
    // Typed and then taken back by the field's own undo, or by Escape: nothing to undo.
    if (!history.done.empty() && history.done.back().kind == Step::Kind::edit) {
        const auto& [place, before] = history.done.back().records.front();
        const Item* item = find_record(session.document.items, place, key);
        if (before.key == key && item != nullptr && item->title == before.title)
            history.done.pop_back();
    }
}

void set_title(Session& session, RecordKey key, std::string title) {
    // Whatever is being typed meanwhile, here or in another field, is a step of its own.
    if (session.history.editing)
        end_title_edit(session, *session.history.editing);
    Item* item = find_record(session.document.items, 0, key);
    if (item == nullptr || item->title == title)
        return;
    note_title_edit(session, key, std::exchange(item->title, std::move(title)));
    session.history.editing.reset();
    note_change(session);
}

std::optional<Step::Kind> undo(Session& session) {
    return move_step(session, session.history.done, session.history.undone, true);
}

std::optional<Step::Kind> redo(Session& session) {
    return move_step(session, session.history.undone, session.history.done, false);
}

}  // namespace store
