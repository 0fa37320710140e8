// The list operations: add a record from a text, clear the list, delete a record, the theme.
// Each one that changes something leaves its step in the history (store/history.h).

#include <algorithm>
#include <atomic>
#include <string_view>
#include <utility>

#include "store/store.h"
#include "utf8.h"

namespace store {

namespace {

// Characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Start of the white space that ends the text.
std::size_t trailing_white_space_start(std::string_view text, std::size_t from) {
    std::size_t end = from;
    for (std::size_t i = from; i < text.size();) {
        const Utf8Sequence d = decode_utf8(text, i);
        const std::size_t step = d.length == 0 ? 1 : d.length;
        if (d.length == 0 || !is_white_space(d.code_point))
            end = i + step;
        i += step;
    }
    return end;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Sequence d = decode_utf8(text, begin);
        if (d.length == 0 || !is_white_space(d.code_point))
            break;
        begin += d.length;
    }
    const std::size_t end = trailing_white_space_start(text, begin);
    return text.substr(begin, end - begin);
}

}  // namespace

RecordKey new_record_key() {
    // Only uniqueness matters: no order between threads is needed.
    static std::atomic<RecordKey> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {

// A change that can be taken back: it drops what was undone before it.
void record(Session& session, Step step) {
    session.history.undone.clear();
    session.history.done.push_back(std::move(step));
}

}  // namespace

bool add_record(Session& session, std::string_view text) {
    const std::string_view title = trim_white_space(text);
    if (title.empty())
        return false;
    DataEnvelope& document = session.document;
    const std::uint64_t id = document.next_id == 0 ? 1 : document.next_id;
    document.next_id = id + 1;
    document.items.push_back(Item{id, std::string(title)});
    record(session, Step{Step::Kind::add, {{document.items.size() - 1, document.items.back()}}, {}});
    note_change(session);
    return true;
}

void clear_records(Session& session) {
    std::vector<Item>& items = session.document.items;
    if (!items.empty()) {
        // The list itself goes into the step: undoing a clear of a long list copies nothing.
        Step step{Step::Kind::clear, {}, std::move(items)};
        items = {};
        record(session, std::move(step));
        session.cleared_since_save = true;
    }
    note_change(session);
}

void put_list(Session& session, std::vector<Item> items, std::uint64_t next_id) {
    DataEnvelope& document = session.document;
    // The records' ids stay as they were; an id given from here on is still one no record had.
    document.next_id = std::max(document.next_id, next_id);
    Step step{Step::Kind::restore, {}, std::exchange(document.items, std::move(items))};
    record(session, std::move(step));
    note_change(session);
}

void delete_record(Session& session, RecordKey key) {
    std::vector<Item>& items = session.document.items;
    const auto found =
        std::find_if(items.begin(), items.end(), [key](const Item& item) { return item.key == key; });
    if (found != items.end()) {
        const auto place = static_cast<std::size_t>(found - items.begin());
        Step step{Step::Kind::remove, {{place, std::move(*found)}}, {}};
        items.erase(found);
        record(session, std::move(step));
    }
    note_change(session);
}

void set_dark(Session& session, bool dark) {
    if (session.document.dark == dark)
        return;
    session.document.dark = dark;
    record(session, Step{Step::Kind::theme, {}, {}});
    note_change(session);
}

}  // namespace store
