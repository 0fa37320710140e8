#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app.h"
#include "ui/panels.h"

namespace ui {

namespace {

// What is known about the list's ids, per GUI context. Ids are nearly always unique and
// increasing (records are appended with growing ids), which one scan confirms and the frame's
// own changes keep true; only a list with repeated ids (a hand-edited data file) keeps an index
// per row.
struct RowIdentity {
    const ImGuiContext* context = nullptr;
    int frame = -1;
    const store::Item* data = nullptr;
    std::size_t size = 0;
    bool valid = false;
    std::vector<std::uint32_t> occurrence;  // empty when every id is unique
};

// The program has one context; tests and benchmarks have a few at a time.
constexpr std::size_t contexts_kept = 8;
std::vector<RowIdentity> identities;

RowIdentity& identity_of_current_context() {
    const ImGuiContext* context = ImGui::GetCurrentContext();
    auto found = std::find_if(identities.begin(), identities.end(),
                              [context](const RowIdentity& identity) { return identity.context == context; });
    if (found != identities.end())
        return *found;
    if (identities.size() == contexts_kept)
        identities.erase(identities.begin());
    RowIdentity& identity = identities.emplace_back();
    identity.context = context;
    return identity;
}

bool strictly_increasing(const std::vector<store::Item>& items) {
    for (std::size_t i = 1; i < items.size(); ++i)
        if (items[i - 1].id >= items[i].id)
            return false;
    return true;
}

void recount(RowIdentity& identity, const std::vector<store::Item>& items) {
    identity.occurrence.clear();
    if (!strictly_increasing(items)) {
        std::unordered_map<std::uint64_t, std::uint32_t> seen;
        identity.occurrence.reserve(items.size());
        for (const store::Item& item : items)
            identity.occurrence.push_back(seen[item.id]++);
    }
    identity.data = items.data();
    identity.size = items.size();
    identity.valid = true;
}

}  // namespace

int row_occurrence(const App& app, std::size_t row) {
    RowIdentity& identity = identity_of_current_context();
    const int frame = ImGui::GetFrameCount();
    // A context made anew at an old one's address starts counting frames from 0 again.
    if (!identity.valid || frame < identity.frame || identity.data != app.items.data() ||
        identity.size != app.items.size())
        recount(identity, app.items);
    identity.frame = frame;
    IM_ASSERT(row < app.items.size());
    IM_ASSERT(identity.occurrence.empty() || identity.occurrence.size() == app.items.size());
    return identity.occurrence.empty() ? 0 : static_cast<int>(identity.occurrence[row]);
}

void note_list_change(const App& app, ListChange change) {
    RowIdentity& identity = identity_of_current_context();
    const std::vector<store::Item>& items = app.items;
    if (identity.valid && identity.data == items.data() && identity.size == items.size())
        return;  // no change
    // A list of unique, increasing ids stays so when rows are removed, and when one row is
    // appended with an id above the last; then no scan is needed.
    bool still_increasing = identity.valid && identity.occurrence.empty();
    if (change == ListChange::appended) {
        const std::size_t size = items.size();
        still_increasing = still_increasing && size == identity.size + 1 &&
                           (size < 2 || items[size - 2].id < items[size - 1].id);
    } else {
        still_increasing = still_increasing && items.size() <= identity.size;
    }
    if (still_increasing) {
        identity.data = items.data();
        identity.size = items.size();
    } else {
        identity.valid = false;
    }
}

}  // namespace ui
