// The screen readers' bridge on Linux: AT-SPI2 through ATK and atk-bridge. The window's tree is
// mirrored as ATK objects, one per node key, which live on a thread of their own: it runs GLib's
// default main loop, on which atk-bridge serves the accessibility bus. The window's thread only
// hands frames over (a mutex and an idle source) and never waits on the bus.
//
// Any process of the session may call these objects: every number and text a client sends is
// clamped or judged (screen_reader_atspi_text.h) before a request is made of the window, and a
// request is made only of an object still in the tree, for an action its node offers.

#include <atk-bridge.h>
#include <atk/atk.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/screen_reader.h"
#include "platform/screen_reader_atspi_text.h"
#include "utf8.h"

namespace platform {

namespace {

// --- Our ATK object --------------------------------------------------------------------------

// What one object shows: its node of the last frame, and its children in reading order.
struct NodeData {
    AccessNode node;
    bool application = false;
    bool gone = false;  // left the tree; a client may still hold it
    int index = 0;      // in its parent
    std::vector<AtkObject*> children;
};

struct TambrikAccessible {
    AtkObject parent;
    NodeData* data;
};

struct TambrikAccessibleClass {
    AtkObjectClass parent_class;
};

// Which interfaces an object has beyond AtkComponent: a type for each combination, so that a
// client sees Text on fields and labels alone and Action on what can be pressed.
constexpr unsigned with_action = 1;
constexpr unsigned with_text = 2;
constexpr unsigned with_editable_text = 4;

NodeData& data_of(void* object) {
    return *reinterpret_cast<TambrikAccessible*>(object)->data;
}

// The bridge's state: everything but `handover` and `asking` is touched by the bridge's thread
// alone.
struct Bridge {
    std::string app_name;
    ScreenReaderRequest on_request;
    GMainLoop* loop = nullptr;
    DBusConnection* bus = nullptr;  // the accessibility bus, atk-bridge's connection
    AtkObject* application = nullptr;
    std::vector<AtkObject*> owned;                          // holds a reference to each, by node
    std::unordered_map<std::uint64_t, AtkObject*> objects;  // by key
    std::uint64_t focused = 0;
    AccessPoint window_origin;

    // Frames from the window's thread, merged while the bridge has not taken them yet.
    std::mutex handover;
    std::optional<ScreenReaderFrame> pending;
    bool stopping = false;
    bool serving = true;  // false once the loop has ended: frames are no longer taken
    bool finished = false;
    std::condition_variable finished_changed;

    // Held while a request goes to the window; once `closed`, none does. Timed: the exit waits
    // for it a bounded time.
    std::timed_mutex asking;
    bool closed = false;
};

// Never destroyed, and nothing else the bridge's thread touches belongs to the window: a thread
// that did not end in time at exit is left running until the process ends (std::_Exit).
Bridge* bridge = nullptr;
std::atomic<bool> running{false};
std::thread bridge_thread;

// How long the exit waits for the bridge's thread to let go of the bus.
constexpr auto stop_wait = std::chrono::milliseconds(1500);
// Events kept for a bridge that has not taken the frames before: one stuck on a bus must not hold
// every change the window makes meanwhile. The oldest go first; the tree is always the newest.
constexpr std::size_t max_waiting_events = 1024;

using atspi::char_count;

const std::string& text_of(const NodeData& data) {
    return data.node.role == Role::entry ? data.node.value : data.node.name;
}

AtkRole atk_role(Role role) {
    switch (role) {
        case Role::frame:
            return ATK_ROLE_FRAME;
        case Role::panel:
            return ATK_ROLE_PANEL;
        case Role::push_button:
            return ATK_ROLE_PUSH_BUTTON;
        case Role::check_box:
            return ATK_ROLE_CHECK_BOX;
        case Role::entry:
            return ATK_ROLE_ENTRY;
        case Role::label:
            return ATK_ROLE_LABEL;
        case Role::list:
            return ATK_ROLE_LIST;
        case Role::list_item:
            return ATK_ROLE_LIST_ITEM;
        case Role::status_bar:
            return ATK_ROLE_STATUSBAR;
        case Role::dialog:
            return ATK_ROLE_DIALOG;
    }
    return ATK_ROLE_UNKNOWN;
}

unsigned interfaces_of(const AccessNode& node) {
    unsigned mask = 0;
    if (node.actions & action_press)
        mask |= with_action;
    if (node.role == Role::entry || node.role == Role::label)
        mask |= with_text;
    if (node.actions & action_set_text)
        mask |= with_editable_text;
    return mask;
}

// Hands a client's request to the window: only for an object still in the tree whose node offers
// the action. False when it is not asked, or the window refused it.
bool ask(const NodeData& data, std::uint32_t action, std::string text = {}) {
    if (data.gone || data.application || !(data.node.actions & action))
        return false;
    const std::lock_guard lock(bridge->asking);
    if (bridge->closed || !bridge->on_request)
        return false;
    return bridge->on_request(data.node.key, action, std::move(text));
}

// A client's new text for a field: asked for only where it is a text a field may hold and differs
// from the field's text.
bool ask_for_text(const NodeData& data, std::string text) {
    if (!client_text_acceptable(text) || text == data.node.value)
        return false;
    return ask(data, action_set_text, std::move(text));
}

// AtkObject

GObjectClass* object_parent_class = nullptr;

void accessible_init(GTypeInstance* instance, gpointer /*klass*/) {
    reinterpret_cast<TambrikAccessible*>(instance)->data = new NodeData;
}

void accessible_finalize(GObject* object) {
    delete &data_of(object);
    object_parent_class->finalize(object);
}

gint accessible_n_children(AtkObject* object) {
    return static_cast<gint>(data_of(object).children.size());
}

AtkObject* accessible_ref_child(AtkObject* object, gint index) {
    const NodeData& data = data_of(object);
    if (index < 0 || static_cast<std::size_t>(index) >= data.children.size())
        return nullptr;
    return ATK_OBJECT(g_object_ref(data.children[static_cast<std::size_t>(index)]));
}

gint accessible_index_in_parent(AtkObject* object) {
    const NodeData& data = data_of(object);
    return data.application || data.gone ? -1 : data.index;
}

AtkStateSet* accessible_ref_state_set(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    const NodeData& data = data_of(object);
    if (data.gone) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    if (data.application)
        return set;
    for (const AtkStateType state :
         {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING})
        atk_state_set_add_state(set, state);
    const std::uint32_t states = data.node.states;
    if (states & state_focused)
        atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    if (states & state_focusable)
        atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
    if (states & state_editable)
        atk_state_set_add_state(set, ATK_STATE_EDITABLE);
    if (states & state_checked)
        atk_state_set_add_state(set, ATK_STATE_CHECKED);
    if (data.node.role == Role::check_box)
        atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
    if (data.node.role == Role::entry)
        atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
    // The window's thread publishes nothing while the window is hidden, so the frame is taken
    // for the active one.
    if (data.node.role == Role::frame)
        atk_state_set_add_state(set, ATK_STATE_ACTIVE);
    return set;
}

AtkAttribute* attribute(const char* name, const char* value) {
    auto* attr = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attr->name = g_strdup(name);
    attr->value = g_strdup(value);
    return attr;
}

// A live label says so as a web page's live region does: screen readers know the attributes.
AtkAttributeSet* accessible_attributes(AtkObject* object) {
    const NodeData& data = data_of(object);
    if (data.gone || !data.node.live)
        return nullptr;
    AtkAttributeSet* set = nullptr;
    set = g_slist_prepend(set, attribute("live", "polite"));
    set = g_slist_prepend(set, attribute("container-live", "polite"));
    set = g_slist_prepend(set, attribute("atomic", "true"));
    return set;
}

void accessible_class_init(gpointer klass, gpointer /*class_data*/) {
    object_parent_class = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = accessible_finalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = accessible_n_children;
    atk->ref_child = accessible_ref_child;
    atk->get_index_in_parent = accessible_index_in_parent;
    atk->ref_state_set = accessible_ref_state_set;
    atk->get_attributes = accessible_attributes;
}

// AtkComponent: places in the window's client area, on the screen by the window's origin.

// A pixel position as ATK's int: a float outside its range is no int at all.
gint to_gint(float value) {
    if (!std::isfinite(value))
        return 0;
    return static_cast<gint>(std::clamp(value, -1.0e9f, 1.0e9f));
}

void component_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                       AtkCoordType coords) {
    const NodeData& data = data_of(component);
    AccessPoint min = data.node.min;
    const AccessPoint max = data.node.max;
    if (coords == ATK_XY_SCREEN) {
        min.x += bridge->window_origin.x;
        min.y += bridge->window_origin.y;
    } else if (coords == ATK_XY_PARENT) {
        AtkObject* parent = ATK_OBJECT(component)->accessible_parent;
        if (parent != nullptr && !data_of(parent).application) {
            min.x -= data_of(parent).node.min.x;
            min.y -= data_of(parent).node.min.y;
        }
    }
    if (x != nullptr)
        *x = to_gint(min.x);
    if (y != nullptr)
        *y = to_gint(min.y);
    if (width != nullptr)
        *width = to_gint(max.x - data.node.min.x);
    if (height != nullptr)
        *height = to_gint(max.y - data.node.min.y);
}

gboolean component_grab_focus(AtkComponent* component) {
    return ask(data_of(component), action_focus) ? TRUE : FALSE;
}

#if ATK_CHECK_VERSION(2, 30, 0)
// The window scrolls a row into the list's view as it does for the keyboard's focus; where the
// client wants it on the screen is not the window's to choose.
gboolean component_scroll_to(AtkComponent* component, AtkScrollType /*type*/) {
    return ask(data_of(component), action_scroll_into_view) ? TRUE : FALSE;
}

gboolean component_scroll_to_point(AtkComponent* component, AtkCoordType /*coords*/, gint /*x*/, gint /*y*/) {
    return ask(data_of(component), action_scroll_into_view) ? TRUE : FALSE;
}
#endif

void component_init(gpointer iface, gpointer /*data*/) {
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = component_extents;
    component->grab_focus = component_grab_focus;
#if ATK_CHECK_VERSION(2, 30, 0)
    component->scroll_to = component_scroll_to;
    component->scroll_to_point = component_scroll_to_point;
#endif
}

// AtkAction: the one action, a press.

gboolean action_do(AtkAction* action, gint index) {
    return index == 0 && ask(data_of(action), action_press) ? TRUE : FALSE;
}

gint action_count(AtkAction* /*action*/) {
    return 1;
}

const gchar* action_name(AtkAction* /*action*/, gint index) {
    return index == 0 ? "click" : nullptr;
}

const gchar* action_localized_name(AtkAction* /*action*/, gint index) {
    return index == 0 ? "нажать" : nullptr;
}

void action_init(gpointer iface, gpointer /*data*/) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = action_do;
    action->get_n_actions = action_count;
    action->get_name = action_name;
    action->get_localized_name = action_localized_name;
}

// AtkText: a field's text, a label's words. The caret stands at the end: the window does not
// tell where it is.

gchar* copy_for_atk(std::string_view text) {
    return g_strndup(text.data(), text.size());
}

gchar* text_get(AtkText* text, gint start, gint end) {
    return copy_for_atk(atspi::text_between(text_of(data_of(text)), start, end));
}

gint text_count(AtkText* text) {
    return char_count(text_of(data_of(text)));
}

gint text_caret(AtkText* text) {
    return char_count(text_of(data_of(text)));
}

gunichar text_character_at(AtkText* text, gint offset) {
    return atspi::char_at(text_of(data_of(text)), offset);
}

// One character where asked for one; the whole line otherwise (a field holds one line).
gchar* text_span_at(AtkText* text, gint offset, bool one_character, gint* start, gint* end) {
    const std::string& whole = text_of(data_of(text));
    const atspi::TextSpan span =
        one_character ? atspi::char_span_at(whole, offset) : atspi::TextSpan{whole, 0, char_count(whole)};
    if (start != nullptr)
        *start = span.start;
    if (end != nullptr)
        *end = span.end;
    return copy_for_atk(span.text);
}

gchar* text_string_at(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
    return text_span_at(text, offset, granularity == ATK_TEXT_GRANULARITY_CHAR, start, end);
}

// The older question, which clients still ask (GetTextAtOffset).
gchar* text_at_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    return text_span_at(text, offset, boundary == ATK_TEXT_BOUNDARY_CHAR, start, end);
}

gint text_selections(AtkText* /*text*/) {
    return 0;
}

void text_init(gpointer iface, gpointer /*data*/) {
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = text_get;
    text->get_character_count = text_count;
    text->get_caret_offset = text_caret;
    text->get_character_at_offset = text_character_at;
    text->get_string_at_offset = text_string_at;
    text->get_text_at_offset = text_at_offset;
    text->get_n_selections = text_selections;
}

// AtkEditableText: every edit becomes the field's whole new text, which the window sets. ATK's
// calls say nothing back: a refused edit leaves the field, and the position, as they were.

void editable_set_contents(AtkEditableText* text, const gchar* contents) {
    if (contents == nullptr)
        return;
    const std::string_view given(contents);
    // Judged before it is copied: a client may send a text of any size.
    if (given.size() <= max_client_text_bytes)
        ask_for_text(data_of(text), std::string(given));
}

void editable_insert(AtkEditableText* text, const gchar* inserted, gint length, gint* position) {
    const NodeData& data = data_of(text);
    std::optional<atspi::EditedText> edited = atspi::text_after_insert(
        data.node.value, atspi::inserted_piece(inserted, length), position != nullptr ? *position : 0);
    if (edited && ask_for_text(data, std::move(edited->text)) && position != nullptr)
        *position = edited->caret;
}

void editable_delete(AtkEditableText* text, gint start, gint end) {
    const NodeData& data = data_of(text);
    ask_for_text(data, atspi::text_after_delete(data.node.value, start, end));
}

void editable_init(gpointer iface, gpointer /*data*/) {
    auto* editable = static_cast<AtkEditableTextIface*>(iface);
    editable->set_text_contents = editable_set_contents;
    editable->insert_text = editable_insert;
    editable->delete_text = editable_delete;
}

GType accessible_type(unsigned interfaces) {
    static GType types[8] = {};
    if (types[interfaces] != 0)
        return types[interfaces];
    GTypeInfo info{};
    info.class_size = sizeof(TambrikAccessibleClass);
    info.class_init = accessible_class_init;
    info.instance_size = sizeof(TambrikAccessible);
    info.instance_init = accessible_init;
    const std::string name = "TambrikAccessible" + std::to_string(interfaces);
    const GType type = g_type_register_static(ATK_TYPE_OBJECT, name.c_str(), &info, GTypeFlags{});
    const GInterfaceInfo component{component_init, nullptr, nullptr};
    g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component);
    if (interfaces & with_action) {
        const GInterfaceInfo action{action_init, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_ACTION, &action);
    }
    if (interfaces & with_text) {
        const GInterfaceInfo text{text_init, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_TEXT, &text);
    }
    if (interfaces & with_editable_text) {
        const GInterfaceInfo editable{editable_init, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_EDITABLE_TEXT, &editable);
    }
    types[interfaces] = type;
    return type;
}

AtkObject* new_accessible(unsigned interfaces) {
    return ATK_OBJECT(g_object_new(accessible_type(interfaces), nullptr));
}

// --- AtkUtil: what atk-bridge asks the toolkit ------------------------------------------------

AtkObject* util_root() {
    return bridge->application;
}

const gchar* util_toolkit_name() {
    return "Tambrik";
}

const gchar* util_toolkit_version() {
    return "1.0";
}

// --- Mirroring a frame ------------------------------------------------------------------------

// The text signals for a change from `before` to `after`: only the characters that differ, so that
// a typed letter is heard as that letter.
bool inside_character(std::string_view text, std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// libdbus ends the process on a string that is not UTF-8; the window's texts are, but a slip there
// must not take the program down through a screen reader.
void keep_valid_utf8(std::string& text) {
    if (is_valid_utf8(text))
        return;
    gchar* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    text = repaired;
    g_free(repaired);
}

void emit_text_change(AtkObject* object, std::string_view before, std::string_view after) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    while (prefix > 0 && (inside_character(before, prefix) || inside_character(after, prefix)))
        --prefix;  // back to a character's first byte
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && inside_character(before, before.size() - suffix))
        --suffix;
    const gint at = char_count(before.substr(0, prefix));
    const std::string removed(before.substr(prefix, before.size() - prefix - suffix));
    const std::string inserted(after.substr(prefix, after.size() - prefix - suffix));
    if (!removed.empty())
        g_signal_emit_by_name(object, "text-remove", at, char_count(removed), removed.c_str());
    if (!inserted.empty())
        g_signal_emit_by_name(object, "text-insert", at, char_count(inserted), inserted.c_str());
}

AtkObject* object_for(std::uint64_t key) {
    const auto found = bridge->objects.find(key);
    return found == bridge->objects.end() ? nullptr : found->second;
}

void apply_frame(ScreenReaderFrame frame) {
    Bridge& b = *bridge;
    b.window_origin = frame.window_origin;

    // The texts before this frame, for the text signals.
    std::unordered_map<std::uint64_t, std::string> texts_before;
    for (const AccessEvent& event : frame.events)
        if (event.kind == AccessEventKind::text_changed || event.kind == AccessEventKind::announced)
            if (AtkObject* object = object_for(event.key))
                texts_before.emplace(event.key, text_of(data_of(object)));

    // What goes out on the bus must be UTF-8, and each node's parent must come before it.
    for (std::size_t i = 0; i < frame.tree.nodes.size(); ++i) {
        AccessNode& node = frame.tree.nodes[i];
        keep_valid_utf8(node.name);
        keep_valid_utf8(node.description);
        keep_valid_utf8(node.value);
        if (node.parent >= static_cast<int>(i))
            node.parent = -1;
    }

    // The objects of this frame: the same object for the same key while its interfaces stay.
    // Keys are unique in a tree; a repeated one would make one object its own ancestor, so a
    // repeat gets an object of its own, found by no key.
    std::unordered_map<std::uint64_t, AtkObject*> objects;
    std::vector<AtkObject*> by_index;
    std::vector<bool> created;
    by_index.reserve(frame.tree.nodes.size());
    for (const AccessNode& node : frame.tree.nodes) {
        const bool repeated = objects.contains(node.key);
        AtkObject* object = repeated ? nullptr : object_for(node.key);
        const unsigned interfaces = interfaces_of(node);
        const bool fresh = object == nullptr || G_TYPE_FROM_INSTANCE(object) != accessible_type(interfaces);
        if (fresh)
            object = new_accessible(interfaces);
        else
            g_object_ref(object);
        if (!repeated)
            objects.emplace(node.key, object);
        by_index.push_back(object);
        created.push_back(fresh);
    }

    // Children lists as they were, for the parents that stay.
    std::unordered_map<AtkObject*, std::vector<AtkObject*>> old_children;
    old_children[b.application] = data_of(b.application).children;
    for (AtkObject* object : b.owned)
        old_children[object] = data_of(object).children;
    data_of(b.application).children.clear();
    for (AtkObject* object : by_index)
        data_of(object).children.clear();

    for (std::size_t i = 0; i < frame.tree.nodes.size(); ++i) {
        const AccessNode& node = frame.tree.nodes[i];
        AtkObject* object = by_index[i];
        NodeData& data = data_of(object);
        AtkObject* parent = node.parent < 0 ? b.application : by_index[static_cast<std::size_t>(node.parent)];
        NodeData& parent_data = data_of(parent);
        const AccessNode before = data.node;
        data.node = node;
        data.index = static_cast<int>(parent_data.children.size());
        parent_data.children.push_back(object);
        if (object->accessible_parent != parent)
            atk_object_set_parent(object, parent);
        if (created[i] || before.role != node.role)
            atk_object_set_role(object, atk_role(node.role));
        // Setting them tells the clients that listen (a property change).
        if (created[i] || before.name != node.name)
            atk_object_set_name(object, node.name.c_str());
        if (created[i] || before.description != node.description)
            atk_object_set_description(object, node.description.c_str());
        if (!created[i] && before.states != node.states) {
            // The focus is told by its own events below.
            const std::pair<std::uint32_t, AtkStateType> told[] = {{state_focusable, ATK_STATE_FOCUSABLE},
                                                                   {state_editable, ATK_STATE_EDITABLE},
                                                                   {state_checked, ATK_STATE_CHECKED}};
            for (const auto& [bit, state] : told)
                if ((before.states ^ node.states) & bit)
                    atk_object_notify_state_change(object, state, (node.states & bit) != 0);
        }
    }

    // What left the tree: defunct, held only by the clients that still hold it.
    const std::unordered_set<AtkObject*> kept(by_index.begin(), by_index.end());
    std::vector<AtkObject*> gone;
    for (AtkObject* object : b.owned)
        if (!kept.contains(object))
            gone.push_back(object);
    for (AtkObject* object : gone)
        data_of(object).gone = true;

    // Children that came and went, told on the parents that were there before.
    for (const auto& [parent, before] : old_children) {
        if (data_of(parent).gone)
            continue;
        const std::vector<AtkObject*>& after = data_of(parent).children;
        if (before == after)
            continue;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (std::find(after.begin(), after.end(), before[i]) == after.end())
                g_signal_emit_by_name(parent, "children-changed::remove", static_cast<gint>(i), before[i]);
        for (std::size_t i = 0; i < after.size(); ++i)
            if (std::find(before.begin(), before.end(), after[i]) == before.end())
                g_signal_emit_by_name(parent, "children-changed::add", static_cast<gint>(i), after[i]);
    }
    for (AtkObject* object : gone)
        atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
    for (AtkObject* object : b.owned) {
        if (data_of(object).gone)
            data_of(object).children.clear();
        g_object_unref(object);  // the frame's own references were taken above
    }
    b.owned = std::move(by_index);
    b.objects = std::move(objects);

    for (const AccessEvent& event : frame.events) {
        switch (event.kind) {
            case AccessEventKind::focus_moved:
                if (AtkObject* before = object_for(b.focused); before != nullptr && b.focused != event.key)
                    atk_object_notify_state_change(before, ATK_STATE_FOCUSED, FALSE);
                b.focused = event.key;
                if (AtkObject* now = object_for(event.key))
                    atk_object_notify_state_change(now, ATK_STATE_FOCUSED, TRUE);
                break;
            case AccessEventKind::text_changed:
            case AccessEventKind::announced:
                // This ATK has no announcement signal: a live label's new words come as inserted
                // text, which screen readers speak for a live region.
                if (AtkObject* object = object_for(event.key); object != nullptr && ATK_IS_TEXT(object)) {
                    const auto before = texts_before.find(event.key);
                    emit_text_change(object, before == texts_before.end() ? "" : before->second,
                                     text_of(data_of(object)));
                }
                break;
            case AccessEventKind::added:
            case AccessEventKind::removed:
                break;  // told as the parents' children changes above
        }
    }
}

gboolean take_pending_frame(gpointer /*unused*/) {
    std::optional<ScreenReaderFrame> frame;
    {
        const std::lock_guard lock(bridge->handover);
        frame.swap(bridge->pending);
    }
    if (frame)
        apply_frame(std::move(*frame));
    return G_SOURCE_REMOVE;
}

gboolean quit_loop(gpointer /*unused*/) {
    g_main_loop_quit(bridge->loop);
    return G_SOURCE_REMOVE;
}

// Runs `callback` on the bridge's thread. An idle source of its own, not g_main_context_invoke,
// which would run it right here on a thread that happens to be able to take the context.
void run_on_bridge(GSourceFunc callback) {
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, callback, nullptr, nullptr);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

// GLib's and atk-bridge's warnings (an accessibility bus that cannot be reached, say) are not the
// user's business: the program prints nothing of its own about screen readers either.
GLogWriterOutput silent_writer(GLogLevelFlags /*level*/, const GLogField* /*fields*/, gsize /*count*/,
                               gpointer /*data*/) {
    return G_LOG_WRITER_HANDLED;
}

void silent_handler(const gchar* /*domain*/, GLogLevelFlags /*level*/, const gchar* /*message*/,
                    gpointer /*data*/) {}

// The accessibility bus went away (its daemon ended): atk-bridge would go on serving a dead
// connection, and never finds a new bus. The bridge ends, as if the window were closing; it comes
// back with the next start of the program. libdbus ends the process on a disconnection only where
// the connection asks it to (dbus_bus_get's do): this one is atspi's own, opened privately, and the
// bridge keeps it from asking.
DBusHandlerResult watch_bus(DBusConnection* /*bus*/, DBusMessage* message, void* /*unused*/) {
    if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected"))
        g_main_loop_quit(bridge->loop);
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void serve() {
    pthread_setname_np(pthread_self(), "screen-reader");
    g_log_set_writer_func(silent_writer, nullptr, nullptr);
    g_log_set_default_handler(silent_handler, nullptr);

    AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = util_root;
    util->get_toolkit_name = util_toolkit_name;
    util->get_toolkit_version = util_toolkit_version;

    bridge->application = new_accessible(0);
    data_of(bridge->application).application = true;
    atk_object_set_role(bridge->application, ATK_ROLE_APPLICATION);
    atk_object_set_name(bridge->application, bridge->app_name.c_str());

    bridge->loop = g_main_loop_new(nullptr, FALSE);
    // The accessibility bus asked for first: atk-bridge asks for it the same way and gets the same
    // connection, but where there is none its failure leaves objects of its own behind.
    bridge->bus = atspi_get_a11y_bus();
    if (bridge->bus != nullptr && atk_bridge_adaptor_init(nullptr, nullptr) == 0) {
        dbus_connection_set_exit_on_disconnect(bridge->bus, FALSE);
        const bool watched = dbus_connection_add_filter(bridge->bus, watch_bus, nullptr, nullptr) != 0;
        bool stopping = false;
        {
            const std::lock_guard lock(bridge->handover);
            stopping = bridge->stopping;
        }
        if (watched && !stopping && dbus_connection_get_is_connected(bridge->bus))
            g_main_loop_run(bridge->loop);
        // From here on the window builds no trees for the bridge and hands it nothing.
        running = false;
        {
            const std::lock_guard lock(bridge->handover);
            bridge->serving = false;
            bridge->pending.reset();
        }
        if (watched)
            dbus_connection_remove_filter(bridge->bus, watch_bus, nullptr);
        atk_bridge_adaptor_cleanup();  // closes the connection
    }
    bridge->bus = nullptr;
    running = false;
    for (AtkObject* object : bridge->owned) {
        data_of(object).gone = true;
        data_of(object).children.clear();
        g_object_unref(object);
    }
    bridge->owned.clear();
    bridge->objects.clear();
    data_of(bridge->application).children.clear();
    g_object_unref(bridge->application);
    bridge->application = nullptr;
    g_main_loop_unref(bridge->loop);
    bridge->loop = nullptr;

    const std::lock_guard lock(bridge->handover);
    bridge->serving = false;
    bridge->pending.reset();
    bridge->finished = true;
    bridge->finished_changed.notify_all();
}

}  // namespace

void start_screen_reader_bridge(std::string_view app_name, ScreenReaderRequest on_request) {
    // Without a bus, asking for one would start D-Bus's autolaunch or wait for a timeout.
    const auto given = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (!given("DBUS_SESSION_BUS_ADDRESS") && !given("AT_SPI_BUS_ADDRESS"))
        return;
    if (bridge != nullptr)
        return;  // GLib's log writer and ATK's root are set once per process
    bridge = new Bridge;
    bridge->app_name = app_name;
    bridge->on_request = std::move(on_request);
    running = true;
    try {
        bridge_thread = std::thread(serve);
    } catch (const std::system_error&) {
        running = false;
    }
}

bool screen_reader_bridge_running() {
    return running;
}

void publish_to_screen_readers(ScreenReaderFrame frame) {
    if (!running)
        return;
    const std::lock_guard lock(bridge->handover);
    if (bridge->stopping || !bridge->serving)
        return;
    if (bridge->pending) {
        // Not taken yet: the newer tree, and the events of both in order.
        ScreenReaderFrame& waiting = *bridge->pending;
        waiting.tree = std::move(frame.tree);
        waiting.window_origin = frame.window_origin;
        waiting.events.insert(waiting.events.end(), std::make_move_iterator(frame.events.begin()),
                              std::make_move_iterator(frame.events.end()));
        if (waiting.events.size() > max_waiting_events)
            waiting.events.erase(waiting.events.begin(),
                                 waiting.events.end() - static_cast<std::ptrdiff_t>(max_waiting_events));
        return;
    }
    bridge->pending = std::move(frame);
    run_on_bridge(take_pending_frame);
}

bool stop_screen_reader_bridge() {
    if (!bridge_thread.joinable())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + stop_wait;
    running = false;
    {
        const std::lock_guard lock(bridge->handover);
        bridge->stopping = true;
    }
    run_on_bridge(quit_loop);
    // No request reaches the window after this: the gate is closed, unless the thread is stuck
    // inside a request itself.
    bool closed = false;
    if (bridge->asking.try_lock_until(deadline)) {
        bridge->closed = true;
        bridge->asking.unlock();
        closed = true;
    }
    // A thread stuck on a bus that hangs is left behind rather than holding up the exit; what it
    // may still touch is never destroyed, and the caller ends the process without destructors.
    std::unique_lock lock(bridge->handover);
    const bool finished =
        bridge->finished_changed.wait_until(lock, deadline, [] { return bridge->finished; });
    lock.unlock();
    if (!closed || !finished) {
        bridge_thread.detach();
        return false;
    }
    bridge_thread.join();
    return true;
}

}  // namespace platform
