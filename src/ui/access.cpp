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

namespace ui {

namespace {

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

struct Request {
    std::uint64_t key;
    std::uint32_t action;
    std::string text;
};

std::mutex requests_mutex;
std::vector<Request> requests;  // guarded by requests_mutex

}  // namespace

void access_request(std::uint64_t key, std::uint32_t action, std::string text) {
    const std::lock_guard lock(requests_mutex);
    requests.push_back({key, action, std::move(text)});
}

bool access_carry_out_requests() {
    std::vector<Request> taken;
    {
        const std::lock_guard lock(requests_mutex);
        taken.swap(requests);
    }
    bool handed = false;
    const AccessTree& tree = current_builder().published;
    for (const Request& request : taken) {
        const auto found = std::find_if(tree.nodes.begin(), tree.nodes.end(),
                                        [&](const AccessNode& node) { return node.key == request.key; });
        // A control gone since the request was made (its row deleted) is passed over.
        if (found == tree.nodes.end() || found->item == 0 || (found->actions & request.action) == 0)
            continue;
        if (request.action == action_press) {
            ImGui::ActivateItem(found->item);
            handed = true;
        }
    }
    return handed;
}

void access_begin_frame(std::string_view frame_name) {
    Builder& builder = current_builder();
    builder.used = 0;
    builder.open.clear();
    builder.labels.clear();
    builder.next_name.clear();
    builder.next_description.clear();
    builder.next_live.reset();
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
    builder.building.nodes.resize(builder.used);
    std::swap(builder.published, builder.building);
}

void access_open(Role role, std::string_view name, std::uint64_t key) {
    open_container(current_builder(), role, name, mix(2 + static_cast<std::uint64_t>(role), key));
}

void access_close() {
    Builder& builder = current_builder();
    IM_ASSERT(builder.open.size() > 1 && "access_close without its access_open");
    const int closed = builder.open.back();
    builder.open.pop_back();
    builder.labels.pop_back();
    AccessNode& node = builder.building.nodes[static_cast<std::size_t>(closed)];
    if (node.min.x > node.max.x)
        node.min = node.max = AccessPoint{};
    else
        cover(builder, node);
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
        if (node.item != 0 && node.item == ImGui::GetActiveID())
            node.states |= state_focused;
    }
    builder.next_name.clear();
    builder.next_description.clear();
    builder.next_live.reset();
    cover(builder, node);
}

const AccessTree& access_tree() {
    return current_builder().published;
}

std::vector<AccessEvent> access_changes(const AccessTree& before, const AccessTree& after) {
    std::vector<AccessEvent> events;
    std::unordered_map<std::uint64_t, const AccessNode*> old_nodes;
    for (const AccessNode& node : before.nodes)
        old_nodes.emplace(node.key, &node);
    std::unordered_set<std::uint64_t> new_keys;

    // Rows and windows that came: told by the container, not by each of its controls.
    for (const AccessNode& node : after.nodes) {
        new_keys.insert(node.key);
        const bool container = node.role == Role::list_item || node.role == Role::dialog;
        if (container && !old_nodes.contains(node.key))
            events.push_back({AccessEventKind::added, node.key, node.name});
    }
    for (const AccessNode& node : before.nodes) {
        const bool container = node.role == Role::list_item || node.role == Role::dialog;
        if (container && !new_keys.contains(node.key))
            events.push_back({AccessEventKind::removed, node.key, node.name});
    }

    const auto focused = [](const AccessTree& tree) -> std::uint64_t {
        for (const AccessNode& node : tree.nodes)
            if (node.states & state_focused)
                return node.key;
        return 0;
    };
    if (const std::uint64_t now = focused(after); now != focused(before))
        events.push_back({AccessEventKind::focus_moved, now, {}});

    for (const AccessNode& node : after.nodes) {
        const auto old = old_nodes.find(node.key);
        const bool was_there = old != old_nodes.end();
        if (node.role == Role::entry && was_there && old->second->value != node.value)
            events.push_back({AccessEventKind::text_changed, node.key, node.value});
        if (node.live && !node.name.empty() && (!was_there || old->second->name != node.name))
            events.push_back({AccessEventKind::announced, node.key, node.name});
    }
    return events;
}

}  // namespace ui
