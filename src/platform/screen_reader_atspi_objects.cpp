// The ATK objects screen readers call: one GObject type per combination of interfaces, each
// object mirroring one node. Any process of the session may call them: every number and text a
// client sends is clamped or judged (screen_reader_atspi_text.h) before a request is made of the
// window, and a request is made only of an object still in the tree, for an action its node offers.

#include "platform/screen_reader_atspi_objects.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

#include "platform/screen_reader_atspi_keys.h"

namespace platform::atspi {

namespace {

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
constexpr unsigned with_window = 8;  // the frame: screen readers hear it activated

unsigned interfaces_of(const AccessNode& node) {
    unsigned mask = 0;
    if (node.actions & action_press)
        mask |= with_action;
    if (node.role == Role::entry || node.role == Role::label)
        mask |= with_text;
    if (node.actions & action_set_text)
        mask |= with_editable_text;
    if (node.role == Role::frame)
        mask |= with_window;
    return mask;
}

// --- AtkObject ---------------------------------------------------------------------------------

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
    const std::pair<std::uint32_t, AtkStateType> told[] = {{state_active, ATK_STATE_ACTIVE},
                                                           {state_focused, ATK_STATE_FOCUSED},
                                                           {state_focusable, ATK_STATE_FOCUSABLE},
                                                           {state_editable, ATK_STATE_EDITABLE},
                                                           {state_checked, ATK_STATE_CHECKED}};
    for (const auto& [bit, state] : told)
        if (data.node.states & bit)
            atk_state_set_add_state(set, state);
    if (data.node.role == Role::check_box)
        atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
    if (data.node.role == Role::entry)
        atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
    return set;
}

// A live label says so as a web page's live region does: screen readers know the attributes. An
// error interrupts what is being said, a notice waits for it.
AtkAttributeSet* accessible_attributes(AtkObject* object) {
    const NodeData& data = data_of(object);
    if (data.gone || !data.node.live)
        return nullptr;
    const char* politeness = data.node.urgent ? "assertive" : "polite";
    AtkAttributeSet* set = nullptr;
    set = g_slist_prepend(set, attribute("live", politeness));
    set = g_slist_prepend(set, attribute("container-live", politeness));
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

// --- AtkComponent: places in the window's client area, on the screen by the window's origin ----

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
        const AccessPoint origin = served_window_origin();
        min.x += origin.x;
        min.y += origin.y;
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

// --- AtkAction: the one action, a press, with the shortcut that does the same -------------------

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

// Worked out when asked (rarely, and never on a frame's way); kept in the object because ATK's
// caller reads the string after the call returns.
const gchar* action_keybinding(AtkAction* action, gint index) {
    NodeData& data = data_of(action);
    if (index != 0 || data.gone)
        return nullptr;
    data.keybinding = atk_keybinding(data.node.shortcut);
    return data.keybinding.empty() ? nullptr : data.keybinding.c_str();
}

void action_init(gpointer iface, gpointer /*data*/) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = action_do;
    action->get_n_actions = action_count;
    action->get_name = action_name;
    action->get_localized_name = action_localized_name;
    action->get_keybinding = action_keybinding;
}

// --- The types ---------------------------------------------------------------------------------

GType accessible_type(unsigned interfaces) {
    static GType types[16] = {};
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
        const GInterfaceInfo text{text_interface_init, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_TEXT, &text);
    }
    if (interfaces & with_window) {
        const GInterfaceInfo window{nullptr, nullptr, nullptr};  // signals alone
        g_type_add_interface_static(type, ATK_TYPE_WINDOW, &window);
    }
    if (interfaces & with_editable_text) {
        const GInterfaceInfo editable{editable_text_interface_init, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_EDITABLE_TEXT, &editable);
    }
    types[interfaces] = type;
    return type;
}

// --- AtkUtil: what atk-bridge asks the toolkit -------------------------------------------------

AtkObject* util_root() {
    return served_root();
}

const gchar* util_toolkit_name() {
    return "Tambrik";
}

const gchar* util_toolkit_version() {
    return "1.0";
}

}  // namespace

bool ask(const NodeData& data, std::uint32_t action, std::string text) {
    if (data.gone || data.application || !(data.node.actions & action))
        return false;
    return pass_to_window(data.node.key, action, std::move(text));
}

AtkAttribute* attribute(const char* name, const char* value) {
    auto* attr = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attr->name = g_strdup(name);
    attr->value = g_strdup(value);
    return attr;
}

NodeData& data_of(void* object) {
    return *reinterpret_cast<TambrikAccessible*>(object)->data;
}

AtkObject* new_accessible(const AccessNode& node) {
    AtkObject* object = ATK_OBJECT(g_object_new(accessible_type(interfaces_of(node)), nullptr));
    data_of(object).node = node;
    return object;
}

bool fits(AtkObject* object, const AccessNode& node) {
    return G_TYPE_FROM_INSTANCE(object) == accessible_type(interfaces_of(node));
}

AtkObject* new_application(std::string_view name) {
    AtkObject* application = ATK_OBJECT(g_object_new(accessible_type(0), nullptr));
    data_of(application).application = true;
    atk_object_set_role(application, ATK_ROLE_APPLICATION);
    atk_object_set_name(application, std::string(name).c_str());
    return application;
}

const std::string& text_of(const AccessNode& node) {
    return node.role == Role::entry ? node.value : node.name;
}

void serve_as_toolkit() {
    AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = util_root;
    util->get_toolkit_name = util_toolkit_name;
    util->get_toolkit_version = util_toolkit_version;
}

}  // namespace platform::atspi
