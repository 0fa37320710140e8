#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app.h"
#include "ui/panels.h"

namespace {

// What is known about the list's ids. Ids are nearly always unique and increasing (records are
// appended with growing ids), which one scan after each change confirms; only a list with
// repeated ids (a hand-edited data file) keeps an index per row.
struct RowIdentity {
    const ImGuiContext* context = nullptr;
    int frame = -1;
    const Item* data = nullptr;
    std::size_t size = 0;
    bool valid = false;
    std::vector<std::uint32_t> occurrence;  // empty when every id is unique
};

RowIdentity identity;

bool strictly_increasing(const std::vector<Item>& items) {
    for (std::size_t i = 1; i < items.size(); ++i) {
        if (items[i - 1].id >= items[i].id)
            return false;
    }
    return true;
}

void recount(const std::vector<Item>& items) {
    identity.occurrence.clear();
    if (strictly_increasing(items))
        return;
    std::unordered_map<std::uint64_t, std::uint32_t> seen;
    identity.occurrence.reserve(items.size());
    for (const Item& item : items)
        identity.occurrence.push_back(seen[item.id]++);
}

}  // namespace

int row_occurrence(const App& app, std::size_t row) {
    const ImGuiContext* context = ImGui::GetCurrentContext();
    const int frame = ImGui::GetFrameCount();
    if (!identity.valid || identity.context != context || frame < identity.frame ||
        identity.data != app.items.data() || identity.size != app.items.size()) {
        recount(app.items);
        identity.context = context;
        identity.data = app.items.data();
        identity.size = app.items.size();
        identity.valid = true;
    }
    identity.frame = frame;
    return identity.occurrence.empty() ? 0 : static_cast<int>(identity.occurrence[row]);
}

void forget_row_occurrences() {
    identity.valid = false;
}
