#include "ui/access.h"

#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ui/theme.h"

namespace ui {

namespace {

struct Focus {
    std::uint64_t key = 0;  // the focused control; 0 for none
    bool shown = false;     // its mark is drawn: the keyboard moved it
    bool scroll = false;    // to be scrolled into view
};

// The tree being built in this frame and the last one finished, per ImGui context (tests run
// several; the window, one). The two trees trade places at each frame's end, and a frame fills
// the nodes of the tree before last in place, so that a frame like the one before it allocates
// nothing.
struct Builder {
    AccessTree building;
    AccessTree published;
    std::size_t used = 0;               // nodes of `building` filled in this frame
    std::vector<int> open;              // the containers open now, innermost last
    std::vector<std::uint32_t> labels;  // labels so far under each open container
    std::string next_name, next_description;
    std::optional<std::uint64_t> next_live;
    Focus focus;
    // Where the focused control stood among the focusable ones of the last tree, and what held
    // it: where it goes away, the focus goes to what took its place.
    std::size_t focus_place = 0;
    Role focus_holder = Role::frame;
    std::uint64_t focus_outside_dialog = 0;  // where the focus returns when the about window goes
    // Asked for a field, by its item: taken by the field in the frame they were handed over in,
    // else dropped with the frame (its row was deleted or scrolled away meanwhile).
    std::vector<std::pair<ImGuiID, std::string>> texts_to_set;
    std::uint64_t scroll_to = 0;  // a record's row to scroll into view as it is laid out; 0 for none
    int frame_count = 0;          // ImGui's count at the last frame: a context made anew starts lower
};

std::map<const ImGuiContext*, Builder> builders;
const ImGuiContext* cached_context = nullptr;
Builder* cached_builder = nullptr;

Builder& current_builder() {
    const ImGuiContext* context = ImGui::GetCurrentContext();
    if (context != cached_context || cached_builder == nullptr) {
        cached_builder = &builders[context];
        cached_context = context;
    }
    return *cached_builder;
}

// Keys of different kinds of node never meet: each is mixed with its kind.
std::uint64_t mix(std::uint64_t kind, std::uint64_t value) {
    std::uint64_t x = value ^ (kind * 0x9E3779B97F4A7C15ull);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The next node, in a slot of its own: its strings keep the room they had.
AccessNode& new_node(Builder& builder, Role role) {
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
    node.states = 0;
    node.actions = 0;
    node.live = false;
    node.min = node.max = AccessPoint{};
    node.item = 0;
    return node;
}

// A container covers what it holds.
void cover(Builder& builder, const AccessNode& child) {
    if (builder.open.size() < 2)
        return;  // the frame is the window itself
    AccessNode& node = builder.building.nodes[static_cast<std::size_t>(builder.open.back())];
    if (node.min.x > node.max.x) {
        node.min = child.min;
        node.max = child.max;
        return;
    }
    node.min = {std::min(node.min.x, child.min.x), std::min(node.min.y, child.min.y)};
    node.max = {std::max(node.max.x, child.max.x), std::max(node.max.y, child.max.y)};
}

AccessNode& open_container(Builder& builder, Role role, std::string_view name, std::uint64_t key) {
    AccessNode& node = new_node(builder, role);
    node.name.assign(name);
    node.key = key;
    // Empty until something is laid out in it: min beyond max.
    node.min = {FLT_MAX, FLT_MAX};
    node.max = {-FLT_MAX, -FLT_MAX};
    builder.open.push_back(static_cast<int>(builder.used) - 1);
    builder.labels.push_back(0);
    return node;
}

// What a control shows as its name: its text up to a hidden ImGui label ("##name"), without the
// spaces that align it (a row's right-aligned number).
std::string_view shown_name(std::string_view text) {
    text = text.substr(0, text.find("##"));
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool in_dialog(const AccessTree& tree, int index) {
    for (int at = index; at >= 0; at = tree.nodes[static_cast<std::size_t>(at)].parent)
        if (tree.nodes[static_cast<std::size_t>(at)].role == Role::dialog)
            return true;
    return false;
}

[[maybe_unused]] bool keys_unique(const AccessTree& tree) {
    std::unordered_set<std::uint64_t> keys;
    keys.reserve(tree.nodes.size());
    return std::all_of(tree.nodes.begin(), tree.nodes.end(),
                       [&](const AccessNode& node) { return keys.insert(node.key).second; });
}

bool has_key(const AccessTree& tree, std::uint64_t key) {
    return std::any_of(
        tree.nodes.begin(), tree.nodes.end(), [key](const AccessNode& node) { return node.key == key; });
}

// What holds a control: a record's row, the about window, or the window itself.
Role holder(const AccessTree& tree, int index) {
    if (in_a_record_row(tree, index))
        return Role::list_item;
    return in_dialog(tree, index) ? Role::dialog : Role::frame;
}

// The mark around the focused control: 2 pixels wide (more at a larger scale), 1 pixel clear of
// it, in the theme's focus colour.
void draw_focus_mark(ImDrawList* list, AccessPoint min, AccessPoint max) {
    const float width = std::max(2.0f, std::round(2.0f * content_scale()));
    const float offset = 1.0f + width * 0.5f + 0.5f;
    list->AddRect(ImVec2(min.x - offset, min.y - offset), ImVec2(max.x + offset, max.y + offset),
                  ImGui::GetColorU32(ImGuiCol_NavHighlight), ImGui::GetStyle().FrameRounding, 0, width);
}

// A control of this frame: it takes the focus when the user clicks it, and shows the focus.
void note_focus(Builder& builder, AccessNode& node, ImDrawList* draw_list) {
    Focus& focus = builder.focus;
    // A click focuses what it clicks; a press from the keyboard or a screen reader leaves the
    // focus where it is.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (node.item != 0 && node.item == g.ActiveId && g.ActiveIdSource == ImGuiInputSource_Mouse)
        focus.key = node.key;
    if (node.key != focus.key)
        return;
    node.states |= state_focused;
    if (focus.shown)
        draw_focus_mark(draw_list, node.min, node.max);
    if (focus.scroll) {
        focus.scroll = false;
        ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(),
                                         ImRect(node.min.x, node.min.y, node.max.x, node.max.y));
    }
}

// The first control of a window that this frame opened; -1 for none.
int first_control_of_new_dialog(const Builder& builder) {
    const AccessTree& tree = builder.building;
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        if (tree.nodes[i].role != Role::dialog || has_key(builder.published, tree.nodes[i].key))
            continue;
        for (std::size_t j = i + 1; j < tree.nodes.size(); ++j)
            if ((tree.nodes[j].states & state_focusable) && in_dialog(tree, static_cast<int>(j)))
                return static_cast<int>(j);
    }
    return -1;
}

// The focus at the end of a frame. At start it goes to the input row, for typing at once; a
// window that opens takes it. Where the focused control went away (its record deleted, its
// window closed), it goes to what took its place: the control now at its place in the list, the
// first field when the list is empty, the control that had it before the window opened.
void keep_focus_somewhere(Builder& builder) {
    Focus& focus = builder.focus;
    AccessTree& tree = builder.building;
    int chosen = first_control_of_new_dialog(builder);
    std::size_t place = 0;
    int last_in_list = -1, first_entry = -1, in_list_at_place = -1, before_dialog = -1;
    for (std::size_t i = 0; i < tree.nodes.size() && chosen < 0; ++i) {
        const AccessNode& node = tree.nodes[i];
        if (!(node.states & state_focusable))
            continue;
        const Role held_by = holder(tree, static_cast<int>(i));
        if (node.key == focus.key) {
            builder.focus_place = place;
            builder.focus_holder = held_by;
            if (held_by != Role::dialog)
                builder.focus_outside_dialog = node.key;
            return;
        }
        if (first_entry < 0 && node.role == Role::entry && held_by == Role::frame)
            first_entry = static_cast<int>(i);
        if (node.key == builder.focus_outside_dialog)
            before_dialog = static_cast<int>(i);
        if (held_by == Role::list_item && in_list_at_place < 0) {
            last_in_list = static_cast<int>(i);
            if (place >= builder.focus_place)
                in_list_at_place = static_cast<int>(i);
        }
        ++place;
    }
    if (chosen >= 0)
        ;
    else if (focus.key == 0)
        chosen = first_entry;
    else if (builder.focus_holder == Role::list_item)
        chosen = in_list_at_place >= 0 ? in_list_at_place : last_in_list >= 0 ? last_in_list : first_entry;
    else if (builder.focus_holder == Role::dialog)
        chosen = before_dialog;
    const bool moved = focus.key != 0;
    focus.key = 0;
    if (chosen >= 0) {
        AccessNode& node = tree.nodes[static_cast<std::size_t>(chosen)];
        node.states |= state_focused;
        focus.key = node.key;
        focus.scroll = moved;
        builder.focus_holder = holder(tree, chosen);
    }
}

struct Request {
    std::uint64_t key;
    std::uint32_t action;
    std::string text;
};

// The texts waiting at most: a few fields' worth, however many clients ask at once.
constexpr std::size_t max_queued_text_bytes = 4 * max_client_text_bytes;

std::mutex requests_mutex;
std::vector<Request> requests;        // guarded by requests_mutex
std::size_t requests_text_bytes = 0;  // of their texts; guarded by requests_mutex

}  // namespace

bool access_request(std::uint64_t key, std::uint32_t action, std::string text) {
    // One action a request; a text only for a field, and only one that a field can hold as it is.
    const bool one_action = action == action_press || action == action_focus || action == action_set_text ||
                            action == action_scroll_into_view;
    if (!one_action || (action != action_set_text && !text.empty()) || !client_text_acceptable(text))
        return false;
    const std::lock_guard lock(requests_mutex);
    if (requests.size() >= max_queued_requests || requests_text_bytes + text.size() > max_queued_text_bytes)
        return false;
    requests_text_bytes += text.size();
    requests.push_back({key, action, std::move(text)});
    return true;
}

bool access_carry_out_requests() {
    std::vector<Request> taken;
    {
        const std::lock_guard lock(requests_mutex);
        taken.swap(requests);
        requests_text_bytes = 0;
    }
    bool handed = false;
    const AccessTree& tree = current_builder().published;
    for (Request& request : taken) {
        const auto found = std::find_if(tree.nodes.begin(), tree.nodes.end(),
                                        [&](const AccessNode& node) { return node.key == request.key; });
        // A control gone since the request was made (its row deleted) is passed over.
        if (found == tree.nodes.end() || (found->actions & request.action) == 0)
            continue;
        if (request.action == action_scroll_into_view) {
            current_builder().scroll_to = found->key;
            handed = true;
            continue;
        }
        if (found->item == 0)
            continue;
        switch (request.action) {
            case action_press:
                ImGui::ActivateItem(found->item);
                break;
            case action_focus:
                access_focus_on(*found, true);
                break;
            case action_set_text: {
                // Of several texts for one field, the last asked for is what the field holds.
                auto& texts = current_builder().texts_to_set;
                const auto same = std::find_if(texts.begin(), texts.end(),
                                               [&](const auto& text) { return text.first == found->item; });
                if (same != texts.end())
                    same->second = std::move(request.text);
                else
                    texts.emplace_back(found->item, std::move(request.text));
                break;
            }
        }
        handed = true;
    }
    return handed;
}

void access_begin_frame(std::string_view frame_name) {
    Builder& builder = current_builder();
    // A context made where one was destroyed starts from nothing.
    if (ImGui::GetFrameCount() < builder.frame_count)
        builder = Builder{};
    builder.frame_count = ImGui::GetFrameCount();
    builder.used = 0;
    builder.open.clear();
    builder.labels.clear();
    builder.next_name.clear();
    builder.next_description.clear();
    builder.next_live.reset();
    if (ImGui::GetIO().MouseClicked[0])
        builder.focus.shown = false;  // the mouse took over
    AccessNode& frame = open_container(builder, Role::frame, frame_name, mix(1, 0));
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    frame.min = {viewport->Pos.x, viewport->Pos.y};
    frame.max = {viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y};
}

void access_end_frame() {
    Builder& builder = current_builder();
    IM_ASSERT(builder.open.size() == 1 && "every access_open has its access_close");
    builder.open.clear();
    builder.labels.clear();
    builder.texts_to_set.clear();
    builder.scroll_to = 0;
    builder.building.nodes.resize(builder.used);
    // Screen readers and the focus know a node by its key alone.
    IM_ASSERT(keys_unique(builder.building) && "no two nodes of a frame share a key");
    keep_focus_somewhere(builder);
    std::swap(builder.published, builder.building);
}

void access_open(Role role, std::string_view name, std::uint64_t key) {
    // Containers with no key of their own are known by their role and name.
    if (key == 0)
        key = ImHashStr(name.data(), name.size());
    AccessNode& node =
        open_container(current_builder(), role, name, mix(2 + static_cast<std::uint64_t>(role), key));
    // A record's row can be brought into the list's view.
    if (role == Role::list_item)
        node.actions = action_scroll_into_view;
}

void access_close(bool left_to_right) {
    Builder& builder = current_builder();
    IM_ASSERT(builder.open.size() > 1 && "access_close without its access_open");
    const int closed = builder.open.back();
    if (left_to_right) {
        const auto first = builder.building.nodes.begin() + closed + 1;
        const auto last = builder.building.nodes.begin() + static_cast<std::ptrdiff_t>(builder.used);
        IM_ASSERT(std::all_of(
                      first, last, [closed](const AccessNode& node) { return node.parent == closed; }) &&
                  "only a container of controls alone is put in order");
        std::stable_sort(first, last,
                         [](const AccessNode& a, const AccessNode& b) { return a.min.x < b.min.x; });
    }
    builder.open.pop_back();
    builder.labels.pop_back();
    AccessNode& node = builder.building.nodes[static_cast<std::size_t>(closed)];
    if (node.min.x > node.max.x) {
        node.min = node.max = AccessPoint{};
        return;
    }
    cover(builder, node);
    if (node.key == builder.scroll_to) {
        builder.scroll_to = 0;
        ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(),
                                         ImRect(node.min.x, node.min.y, node.max.x, node.max.y));
    }
}

void access_name_next(std::initializer_list<std::string_view> name_parts, std::string_view description) {
    Builder& builder = current_builder();
    builder.next_name.clear();
    for (const std::string_view part : name_parts)
        builder.next_name.append(part);
    builder.next_description.assign(description);
}

void access_live_next(std::uint64_t key) {
    current_builder().next_live = key;
}

void access_add_item(Role role, std::string_view visible_text, std::string_view value, std::string_view hint,
                     std::uint32_t states, std::uint32_t actions) {
    Builder& builder = current_builder();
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
    node.min = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y};
    node.max = {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y};
    if (node.live) {
        node.key = mix(22, *builder.next_live);
    } else if (role == Role::label) {
        const AccessNode& parent = builder.building.nodes[static_cast<std::size_t>(builder.open.back())];
        node.key = mix(20, mix(parent.key, builder.labels.back()++));
    } else {
        node.item = ImGui::GetItemID();
        node.key = mix(21, node.item);
        note_focus(builder, node, ImGui::GetWindowDrawList());
    }
    builder.next_name.clear();
    builder.next_description.clear();
    builder.next_live.reset();
    cover(builder, node);
}

void access_add_window_close_button() {
    Builder& builder = current_builder();
    if (builder.open.empty())
        return;
    // Where ImGui's Begin put it: the title bar's right end, a font size square with the frame
    // padding around it.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 padding = g.Style.FramePadding;
    const ImRect title_bar = window->TitleBarRect();
    const ImVec2 min(title_bar.Max.x - g.FontSize - 2.0f * padding.x, title_bar.Min.y);
    const ImVec2 max(min.x + g.FontSize + 2.0f * padding.x, min.y + g.FontSize + 2.0f * padding.y);

    AccessNode& node = new_node(builder, Role::push_button);
    node.name = "Закрыть";
    node.states = state_focusable;
    node.actions = action_press | action_focus;
    node.min = {min.x, min.y};
    node.max = {max.x, max.y};
    node.item = window->GetID("#CLOSE");
    node.key = mix(21, node.item);
    // The title bar lies outside the clipping of the window's contents.
    window->DrawList->PushClipRect(window->OuterRectClipped.Min, window->OuterRectClipped.Max);
    note_focus(builder, node, window->DrawList);
    window->DrawList->PopClipRect();
    cover(builder, node);
}

std::optional<std::string> access_take_text_to_set(ImGuiID item) {
    auto& texts = current_builder().texts_to_set;
    const auto found =
        std::find_if(texts.begin(), texts.end(), [item](const auto& text) { return text.first == item; });
    if (found == texts.end())
        return std::nullopt;
    std::string text = std::move(found->second);
    texts.erase(found);
    return text;
}

bool in_a_record_row(const AccessTree& tree, int index) {
    const int parent = tree.nodes[static_cast<std::size_t>(index)].parent;
    return parent >= 0 && tree.nodes[static_cast<std::size_t>(parent)].role == Role::list_item;
}

std::uint64_t access_focus() {
    return current_builder().focus.key;
}

bool access_focus_shown() {
    return current_builder().focus.shown;
}

bool access_item_focused(ImGuiID item) {
    return item != 0 && current_builder().focus.key == mix(21, item);
}

void access_focus_on(const AccessNode& node, bool by_keyboard, bool edit) {
    Focus& focus = current_builder().focus;
    focus.key = node.key;
    focus.shown = by_keyboard;
    focus.scroll = by_keyboard;
    // A field takes the keyboard from the next frame on, as a click into it does.
    if (edit && node.role == Role::entry && node.item != 0) {
        ImGui::ActivateItem(node.item);
        ImGui::GetCurrentContext()->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
    }
}

const AccessTree& access_tree() {
    return current_builder().published;
}

}  // namespace ui
