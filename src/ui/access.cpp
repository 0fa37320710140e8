// The accessibility tree of each frame, built as the frame is laid out (ui/access.h).

#include "ui/access.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "ui/access_state.h"
#include "ui/ui_context.h"

namespace ui {

namespace {

// The next node, in a slot of its own: its strings keep the room they had.
AccessNode& new_node(AccessBuilder& builder, Role role) {
    std::vector<AccessNode>& nodes = builder.building.nodes;
    if (builder.used == nodes.size())
        nodes.emplace_back();
    AccessNode& node = nodes[builder.used++];
    node.key = 0;
    node.parent = builder.open.empty() ? -1 : builder.open.back();
    node.role = role;
    node.name.clear();
    node.description.clear();
    node.value.clear();
    node.shortcut.clear();
    node.states = 0;
    node.actions = 0;
    node.live = false;
    node.urgent = false;
    node.caret = node.selection_start = node.selection_end = 0;
    node.min = node.max = AccessPoint{};
    node.item = 0;
    return node;
}

// A container covers what it holds.
void cover(AccessBuilder& builder, const AccessNode& child) {
    if (builder.open.size() < 2)
        return;  // the frame is the window itself
    // Only the innermost open container grows. Its own parent learns the final rectangle when
    // access_close covers the parent with it.
    AccessNode& node = builder.building.nodes[static_cast<std::size_t>(builder.open.back())];
    if (node.min.x > node.max.x) {
        node.min = child.min;
        node.max = child.max;
        return;
    }
    // The union of both rectangles: x from 10 to 50 joined with x from 40 to 90 gives 10 to 90.
    node.min = {std::min(node.min.x, child.min.x), std::min(node.min.y, child.min.y)};
    node.max = {std::max(node.max.x, child.max.x), std::max(node.max.y, child.max.y)};
}

AccessNode& open_container(AccessBuilder& builder, Role role, std::string_view name, std::uint64_t key) {
    AccessNode& node = new_node(builder, role);
    node.name.assign(name);
    node.key = key;
    // Empty until something is laid out in it: min beyond max.
    node.min = {FLT_MAX, FLT_MAX};
    node.max = {-FLT_MAX, -FLT_MAX};
    // An index, since a pointer would not survive the vector's growth. `used` already counts this
    // node, hence the minus one.
    builder.open.push_back(static_cast<int>(builder.used) - 1);
    // Runs parallel to `open`: the number of labels met so far directly in this container, from
    // which their keys are made.
    builder.labels.push_back(0);
    return node;
}

// What a control shows as its name: its text up to a hidden ImGui label ("##name"), without the
// spaces that align it (a row's right-aligned number).
std::string_view shown_name(std::string_view text) {
    // Without "##", find gives npos and the whole text stays; "  12##row" becomes "12", and
    // "##row" becomes empty.
    text = text.substr(0, text.find("##"));
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Where the field's text cursor and selection stand, in characters: ImGui's own while the user
// edits it (its characters are 32-bit, one to a code point), else at the text's end.
void place_caret(AccessNode& node) {
    const ImGuiInputTextState* state = ImGui::GetInputTextState(node.item);
    const auto length = static_cast<std::int32_t>(utf8_code_points(node.value));
    if (state == nullptr || ImGui::GetActiveID() != node.item) {
        node.caret = node.selection_end = length;
        node.selection_start = access_field_shown_selected(node.item) ? 0 : length;
        return;
    }
    const auto within = [length](int offset) { return std::clamp<std::int32_t>(offset, 0, length); };
    node.caret = within(state->Stb.cursor);
    node.selection_start = within(std::min(state->Stb.select_start, state->Stb.select_end));
    node.selection_end = within(std::max(state->Stb.select_start, state->Stb.select_end));
    if (node.selection_start == node.selection_end)
        node.selection_start = node.selection_end = node.caret;
}

[[maybe_unused]] bool keys_unique(const AccessTree& tree) {
    std::unordered_set<std::uint64_t> keys;
    keys.reserve(tree.nodes.size());
    return std::all_of(tree.nodes.begin(), tree.nodes.end(),
                       [&](const AccessNode& node) { return keys.insert(node.key).second; });
}

}  // namespace

AccessBuilder& current_access() {
    return ui_context().access;
}

// For one kind, different values never collide: the xors, shifts and odd multipliers can each be
// undone in 64 bits. Between kinds a collision is merely improbable. Containers use 2 plus their
// role as the kind, so role numbers must stay below 18 to keep clear of the kinds 20, 21 and 22.
std::uint64_t access_key(std::uint64_t kind, std::uint64_t value) {
    std::uint64_t x = value ^ (kind * 0x9E3779B97F4A7C15ull);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

void access_begin_frame(std::string_view frame_name, bool window_active) {
    AccessBuilder& builder = current_access();
    builder.building.focus_told = builder.published.focus_told;
    builder.used = 0;
    builder.open.clear();
    builder.labels.clear();
    builder.next_name.clear();
    builder.next_description.clear();
    builder.next_shortcut.clear();
    builder.next_live.reset();
    if (ImGui::GetIO().MouseClicked[0])
        builder.focus.shown = false;  // the mouse took over
    AccessNode& frame = open_container(builder, Role::frame, frame_name, access_key(1, 0));
    if (window_active)
        frame.states = state_active;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    frame.min = {viewport->Pos.x, viewport->Pos.y};
    frame.max = {viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y};
}

void access_end_frame() {
    AccessBuilder& builder = current_access();
    IM_ASSERT(builder.open.size() == 1 && "every access_open has its access_close");
    builder.open.clear();
    builder.labels.clear();
    builder.texts_to_set.clear();
    builder.scroll_to = 0;
    builder.building.nodes.resize(builder.used);
    if (builder.tell_focus_again)
        ++builder.building.focus_told;
    builder.tell_focus_again = false;
    // Shown selected until the focus leaves the field or it is edited again.
    if (builder.shown_selected != builder.focus.key ||
        (builder.shown_selected != 0 && ImGui::GetActiveID() != 0 &&
         control_key(ImGui::GetActiveID()) == builder.shown_selected))
        builder.shown_selected = 0;
    // Screen readers and the focus know a node by its key alone.
    IM_ASSERT(keys_unique(builder.building) && "no two nodes of a frame share a key");
    keep_focus_somewhere(builder);
    std::swap(builder.published, builder.building);
}

void access_open(Role role, std::string_view name, std::uint64_t key) {
    // Containers with no key of their own are known by their role and name.
    if (key == 0)
        key = ImHashStr(name.data(), name.size());
    // The role is part of the key, so a list and a group of the same name differ. Two containers
    // with equal role and name need keys of their own, or the uniqueness check at the end of the
    // frame fails.
    AccessNode& node =
        open_container(current_access(), role, name, access_key(2 + static_cast<std::uint64_t>(role), key));
    // A record's row can be brought into the list's view.
    if (role == Role::list_item)
        node.actions = action_scroll_into_view;
}

void access_close(bool left_to_right) {
    AccessBuilder& builder = current_access();
    IM_ASSERT(builder.open.size() > 1 && "access_close without its access_open");
    const int closed = builder.open.back();
    if (left_to_right) {
        // Nodes are stored in layout order, so all that was added since the container opened lies
        // right behind it. Sorting moves nodes to other indices, which would break the parent
        // index of anything nested; hence the check for direct children.
        const auto first = builder.building.nodes.begin() + closed + 1;
        const auto last = builder.building.nodes.begin() + static_cast<std::ptrdiff_t>(builder.used);
        IM_ASSERT(std::all_of(
                      first, last, [closed](const AccessNode& node) { return node.parent == closed; }) &&
                  "only a container of controls alone is put in order");
        // Left edges 200, 10, 90 become 10, 90, 200; controls with the same left edge keep their
        // layout order.
        std::stable_sort(first, last,
                         [](const AccessNode& a, const AccessNode& b) { return a.min.x < b.min.x; });
    }
    // Popped before cover is called, so that the container's rectangle goes to its parent and not
    // to itself.
    builder.open.pop_back();
    builder.labels.pop_back();
    AccessNode& node = builder.building.nodes[static_cast<std::size_t>(closed)];
    // Nothing was laid out inside: the node gets a zero rectangle, and the parent is not stretched
    // to take it in.
    if (node.min.x > node.max.x) {
        node.min = node.max = AccessPoint{};
        return;
    }
    cover(builder, node);
    if (node.key == builder.scroll_to) {
        builder.scroll_to = 0;
        // The rectangle is in screen coordinates and the current window is the one scrolled, so a
        // row must be closed while its list's window is still current.
        ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(),
                                         ImRect(node.min.x, node.min.y, node.max.x, node.max.y));
    }
}

// Kept until the next access_add_item, which uses it up; a second call before that replaces the
// first. An empty name or description lets that control's visible text or hint stand.
void access_name_next(std::initializer_list<std::string_view> name_parts, std::string_view description) {
    AccessBuilder& builder = current_access();
    builder.next_name.clear();
    for (const std::string_view part : name_parts)
        builder.next_name.append(part);
    builder.next_description.assign(description);
}

void access_shortcut_next(std::string_view keys) {
    current_access().next_shortcut.assign(keys);
}

void access_live_next(std::uint64_t key, bool urgent) {
    current_access().next_live = key;
    current_access().next_urgent = urgent;
}

void access_field_taken_back() {
    AccessBuilder& builder = current_access();
    builder.tell_focus_again = true;
    builder.shown_selected = builder.focus.key;
}

bool access_field_shown_selected(ImGuiID item) {
    const AccessBuilder& builder = current_access();
    return item != 0 && builder.shown_selected == control_key(item) && ImGui::GetActiveID() != item;
}

void access_add_item(Role role, std::string_view visible_text, std::string_view value, std::string_view hint,
                     std::uint32_t states, std::uint32_t actions) {
    AccessBuilder& builder = current_access();
    if (builder.open.empty())
        return;  // laid out outside a frame's tree (a test of one widget)
    AccessNode& node = new_node(builder, role);
    node.name.assign(builder.next_name.empty() ? shown_name(visible_text)
                                               : std::string_view(builder.next_name));
    node.description.assign(builder.next_description.empty() ? hint
                                                             : std::string_view(builder.next_description));
    node.value.assign(value);
    node.states = states;
    node.actions = actions;
    node.live = builder.next_live.has_value();
    node.urgent = node.live && builder.next_urgent;
    node.min = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y};
    node.max = {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y};
    if (node.live) {
        node.key = access_key(22, *builder.next_live);
    } else if (role == Role::label) {
        const AccessNode& parent = builder.building.nodes[static_cast<std::size_t>(builder.open.back())];
        node.key = access_key(20, access_key(parent.key, builder.labels.back()++));
    } else {
        node.item = ImGui::GetItemID();
        node.key = access_key(21, node.item);
        note_focus(builder, node, ImGui::GetWindowDrawList());
        if (role == Role::entry)
            place_caret(node);
    }
    node.shortcut.swap(builder.next_shortcut);
    builder.next_name.clear();
    builder.next_description.clear();
    builder.next_shortcut.clear();
    builder.next_live.reset();
    builder.next_urgent = false;
    cover(builder, node);
}

void access_add_window_close_button() {
    AccessBuilder& builder = current_access();
    if (builder.open.empty())
        return;
    // Where ImGui's Begin put it: the title bar's right end, a font size square with the frame
    // padding around it.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 padding = g.Style.FramePadding;
    const ImRect title_bar = window->TitleBarRect();
    // With a font size of 16 and a padding of 4 by 3, the button is 24 wide and 22 high, and its
    // right edge meets the title bar's.
    const ImVec2 min(title_bar.Max.x - g.FontSize - 2.0f * padding.x, title_bar.Min.y);
    const ImVec2 max(min.x + g.FontSize + 2.0f * padding.x, min.y + g.FontSize + 2.0f * padding.y);

    AccessNode& node = new_node(builder, Role::push_button);
    node.name = "Закрыть";
    node.states = state_focusable;
    node.actions = action_press | action_focus;
    node.min = {min.x, min.y};
    node.max = {max.x, max.y};
    // The ID under which ImGui's Begin submits its close button. GetID also hashes the top of the
    // window's ID stack, so this must run outside any PushID.
    node.item = window->GetID("#CLOSE");
    node.key = access_key(21, node.item);
    // The title bar lies outside the clipping of the window's contents.
    window->DrawList->PushClipRect(window->OuterRectClipped.Min, window->OuterRectClipped.Max);
    note_focus(builder, node, window->DrawList);
    window->DrawList->PopClipRect();
    cover(builder, node);
}

// The last finished frame's tree, even while the next is being built. Its contents change at
// access_end_frame, so nodes taken from it must not be held past that.
const AccessTree& access_tree() {
    return current_access().published;
}

}  // namespace ui
