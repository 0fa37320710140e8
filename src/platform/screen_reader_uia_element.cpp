// The UI Automation provider's COM object: what UI Automation asks of a node (its properties, its
// neighbours, its patterns) answered from the served tree, and a pattern's method turned into a
// request for the window. Whatever a client sends is checked here, where it comes in.

#include "platform/screen_reader_uia_element.h"

#include <cmath>
#include <cwchar>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/screen_reader_uia_api.h"
#include "platform/windows_text.h"

namespace platform::uia {

Served* served = nullptr;

Element* element_at(int at) {
    if (at == 0)
        return served->root;
    const std::uint64_t key = served->tree->nodes[static_cast<std::size_t>(at)].key;
    Element*& element = served->elements[key];
    if (element == nullptr) {
        element = new Element;
        element->key = key;
    }
    return element;
}

std::vector<int> runtime_id_of(std::uint64_t key) {
    return {append_runtime_id, static_cast<int>(key & 0x7fffffff), static_cast<int>((key >> 31) & 0x7fffffff),
            static_cast<int>(key >> 62)};
}

namespace {

int control_type(Role role) {
    switch (role) {
        case Role::frame:
        case Role::dialog:
            return window_control;
        case Role::panel:
            return pane_control;
        case Role::push_button:
            return button_control;
        case Role::check_box:
            return check_box_control;
        case Role::entry:
            return edit_control;
        case Role::label:
            return text_control;
        case Role::list:
            return list_control;
        case Role::list_item:
            return list_item_control;
        case Role::status_bar:
            return status_bar_control;
    }
    return pane_control;
}

// A property of the node; empty for one it does not have, where UI Automation gives the default.
VARIANT property_of(const AccessNode& node, PROPERTYID property) {
    switch (property) {
        case control_type_property:
            return number_variant(control_type(node.role));
        case name_property:
            return string_variant(node.name);
        case accelerator_key_property:
            // "Ctrl+S", as Windows writes a shortcut in its menus and UI Automation documents it.
            if (!node.shortcut.empty())
                return string_variant(node.shortcut);
            break;
        case help_text_property:
            if (!node.description.empty())
                return string_variant(node.description);
            break;
        case automation_id_property: {
            // The key, which stays the same while the control does.
            char text[32];
            wsprintfA(text, "%08lx%08lx", static_cast<unsigned long>(node.key >> 32),
                      static_cast<unsigned long>(node.key & 0xffffffffu));
            return string_variant(text);
        }
        case has_keyboard_focus_property:
            return flag_variant((node.states & state_focused) != 0);
        case is_keyboard_focusable_property:
            return flag_variant((node.states & state_focusable) != 0);
        case is_enabled_property:
            return flag_variant(true);
        case value_value_property:
            if (node.role == Role::entry)
                return string_variant(node.value);
            break;
        case toggle_state_property:
            if (node.role == Role::check_box)
                return number_variant((node.states & state_checked) != 0 ? 1 : 0);
            break;
        case live_setting_property:
            if (node.live)
                return number_variant(node.urgent ? live_assertive : live_polite);
            break;
        default:
            break;
    }
    return VARIANT{};
}

// The index of the node `direction` leads to from node `at`, in reading order; -1 for none.
int neighbour(const std::vector<AccessNode>& nodes, int at, NavigateDirection direction) {
    const int count = static_cast<int>(nodes.size());
    const auto parent_of = [&](int i) { return nodes[static_cast<std::size_t>(i)].parent; };
    const int parent = parent_of(at);
    switch (direction) {
        case NavigateDirection_Parent:
            return parent;
        case NavigateDirection_FirstChild:
            for (int i = at + 1; i < count; ++i)
                if (parent_of(i) == at)
                    return i;
            break;
        case NavigateDirection_LastChild:
            for (int i = count - 1; i > at; --i)
                if (parent_of(i) == at)
                    return i;
            break;
        case NavigateDirection_NextSibling:
            if (parent >= 0)
                for (int i = at + 1; i < count; ++i)
                    if (parent_of(i) == parent)
                        return i;
            break;
        case NavigateDirection_PreviousSibling:
            if (parent >= 0)
                for (int i = at - 1; i > parent; --i)
                    if (parent_of(i) == parent)
                        return i;
            break;
    }
    return -1;
}

// Hands out the object of node `at`, referenced, where there is one.
void hand_out(int at, IRawElementProviderFragment** out) {
    if (at < 0)
        return;
    Element* element = element_at(at);
    element->AddRef();
    *out = static_cast<IRawElementProviderFragment*>(element);
}

}  // namespace

int Element::node_index() const {
    if (gone)
        return -1;
    if (is_root)
        return served->tree->nodes.empty() ? -2 : 0;
    const auto found = served->index.find(key);
    return found == served->index.end() ? -1 : found->second;
}

template <typename Answer>
HRESULT Element::with_node(Answer answer) {
    const std::lock_guard lock(served->guard);
    const int at = node_index();
    if (at == -1)
        return element_not_available;
    return answer(at < 0 ? nullptr : &served->tree->nodes[static_cast<std::size_t>(at)]);
}

template <typename Out, typename Answer>
HRESULT Element::with_node(Out* out, Answer answer) {
    if (out == nullptr)
        return E_POINTER;
    *out = Out{};  // nothing handed out, whatever the client left there
    return with_node(answer);
}

HRESULT Element::QueryInterface(REFIID riid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IRawElementProviderSimple)
        *out = static_cast<IRawElementProviderSimple*>(this);
    else if (riid == IID_IRawElementProviderFragment)
        *out = static_cast<IRawElementProviderFragment*>(this);
    else if (riid == IID_IRawElementProviderFragmentRoot && is_root)
        *out = static_cast<IRawElementProviderFragmentRoot*>(this);
    else if (riid == __uuidof(IInvokeProvider))
        *out = static_cast<IInvokeProvider*>(this);
    else if (riid == __uuidof(IValueProvider))
        *out = static_cast<IValueProvider*>(this);
    else if (riid == __uuidof(IScrollItemProvider))
        *out = static_cast<IScrollItemProvider*>(this);
    else if (riid == __uuidof(IToggleProvider))
        *out = static_cast<IToggleProvider*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG Element::Release() {
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Element::get_ProviderOptions(ProviderOptions* out) {
    const auto answer = [&](const AccessNode*) {
        *out = ProviderOptions_ServerSideProvider;
        return S_OK;
    };
    return with_node(out, answer);
}

HRESULT Element::GetPatternProvider(PATTERNID pattern, IUnknown** out) {
    const auto answer = [&](const AccessNode* node) {
        if (node == nullptr)
            return S_OK;
        const bool pressable = (node->actions & action_press) != 0;
        if (pattern == invoke_pattern && pressable && node->role != Role::check_box)
            *out = static_cast<IInvokeProvider*>(this);
        else if (pattern == toggle_pattern && pressable && node->role == Role::check_box)
            *out = static_cast<IToggleProvider*>(this);
        else if (pattern == value_pattern && node->role == Role::entry)
            *out = static_cast<IValueProvider*>(this);
        else if (pattern == scroll_item_pattern && (node->actions & action_scroll_into_view))
            *out = static_cast<IScrollItemProvider*>(this);
        if (*out != nullptr)
            AddRef();
        return S_OK;
    };
    return with_node(out, answer);
}

HRESULT Element::GetPropertyValue(PROPERTYID property, VARIANT* out) {
    const auto answer = [&](const AccessNode* node) {
        if (node != nullptr)  // before the window's first frame the host tells about it
            *out = property_of(*node, property);
        return S_OK;
    };
    return with_node(out, answer);
}

HRESULT Element::get_HostRawElementProvider(IRawElementProviderSimple** out) {
    HWND window = nullptr;
    const HRESULT found = with_node(out, [&](const AccessNode*) {
        window = served->window;
        return S_OK;
    });
    // The system adds what it knows of the window itself; asked outside the guard, as it may call
    // back into the objects.
    if (found != S_OK || !is_root || window == nullptr || api.host_provider_from_hwnd == nullptr)
        return found;
    return api.host_provider_from_hwnd(window, out);
}

HRESULT Element::Navigate(NavigateDirection direction, IRawElementProviderFragment** out) {
    const auto answer = [&](const AccessNode* node) {
        if (node != nullptr)
            hand_out(neighbour(served->tree->nodes, node_index(), direction), out);
        return S_OK;
    };
    return with_node(out, answer);
}

HRESULT Element::GetRuntimeId(SAFEARRAY** out) {
    const auto answer = [&](const AccessNode*) -> HRESULT {
        if (is_root)
            return S_OK;  // the window's own, from its host
        std::vector<int> parts = runtime_id_of(key);
        SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(parts.size()));
        if (array == nullptr)
            return E_OUTOFMEMORY;
        for (LONG i = 0; i < static_cast<LONG>(parts.size()); ++i)
            SafeArrayPutElement(array, &i, &parts[static_cast<std::size_t>(i)]);
        *out = array;
        return S_OK;
    };
    return with_node(out, answer);
}

HRESULT Element::get_BoundingRectangle(UiaRect* out) {
    const auto answer = [&](const AccessNode* node) {
        if (node == nullptr)
            return S_OK;
        // In screen pixels: the model's are the window's client area's.
        out->left = served->origin.x + node->min.x;
        out->top = served->origin.y + node->min.y;
        out->width = node->max.x - node->min.x;
        out->height = node->max.y - node->min.y;
        return S_OK;
    };
    return with_node(out, answer);
}

HRESULT Element::GetEmbeddedFragmentRoots(SAFEARRAY** out) {
    return with_node(
        out, [](const AccessNode*) { return S_OK; });  // none
}

HRESULT Element::get_FragmentRoot(IRawElementProviderFragmentRoot** out) {
    const auto answer = [&](const AccessNode*) {
        *out = served->root;
        served->root->AddRef();
        return S_OK;
    };
    return with_node(out, answer);
}

HRESULT Element::ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) {
    const auto answer = [&](const AccessNode*) {
        // A point that is no number holds no element; one beyond any screen meets none below.
        if (!std::isfinite(x) || !std::isfinite(y))
            return S_OK;
        const std::vector<AccessNode>& nodes = served->tree->nodes;
        const double cx = x - served->origin.x;
        const double cy = y - served->origin.y;
        // The last node in reading order that holds the point is the innermost one.
        int found = -1;
        for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
            const AccessNode& node = nodes[static_cast<std::size_t>(i)];
            if (cx >= node.min.x && cx < node.max.x && cy >= node.min.y && cy < node.max.y)
                found = i;
        }
        hand_out(found, out);
        return S_OK;
    };
    return with_node(out, answer);
}

HRESULT Element::GetFocus(IRawElementProviderFragment** out) {
    const auto answer = [&](const AccessNode*) {
        const std::vector<AccessNode>& nodes = served->tree->nodes;
        for (int i = 1; i < static_cast<int>(nodes.size()); ++i) {
            if (nodes[static_cast<std::size_t>(i)].states & state_focused) {
                hand_out(i, out);
                break;
            }
        }
        return S_OK;
    };
    return with_node(out, answer);
}

HRESULT Element::ask(std::uint32_t action, std::string text, HRESULT not_offered) {
    std::uint64_t node_key = 0;
    const HRESULT offered = with_node([&](const AccessNode* node) {
        if (node == nullptr || (node->actions & action) == 0)
            return not_offered;  // the root before the window's first frame offers nothing
        node_key = node->key;
        return S_OK;
    });
    if (offered != S_OK)
        return offered;
    return hand_to_window(node_key, action, std::move(text));
}

// A node that cannot take the focus says so: doing nothing would tell the client it moved.
HRESULT Element::SetFocus() {
    return ask(action_focus, {}, invalid_operation);
}

HRESULT Element::Invoke() {
    return ask(action_press, {}, not_supported);
}

HRESULT Element::Toggle() {
    return ask(action_press, {}, not_supported);
}

// Documented to fail where the item cannot be scrolled into view.
HRESULT Element::ScrollIntoView() {
    return ask(action_scroll_into_view, {}, invalid_operation);
}

// A client's text is checked before anything else is done with it: a text the window could not
// take as it stands is refused whole, never mended (no U+FFFD where a lone surrogate was).
HRESULT Element::SetValue(LPCWSTR text) {
    if (text == nullptr)
        return E_INVALIDARG;
    // A UTF-16 unit is at least one byte of UTF-8: a text with no end within the longest
    // acceptable one is too long, and is not read any further.
    const std::size_t length = wcsnlen(text, max_client_text_bytes + 1);
    if (length > max_client_text_bytes)
        return E_INVALIDARG;
    std::optional<std::string> utf8 = utf16_to_utf8_exactly(std::wstring_view(text, length));
    if (!utf8 || !client_text_acceptable(*utf8))
        return E_INVALIDARG;
    return ask(action_set_text, std::move(*utf8), invalid_operation);
}

HRESULT Element::get_ToggleState(int* out) {
    const auto answer = [&](const AccessNode* node) {
        if (node == nullptr)
            return element_not_available;
        *out = (node->states & state_checked) != 0 ? 1 : 0;
        return S_OK;
    };
    return with_node(out, answer);
}

HRESULT Element::get_Value(BSTR* out) {
    const auto answer = [&](const AccessNode* node) {
        if (node == nullptr)
            return element_not_available;
        *out = bstr(node->value);
        return S_OK;
    };
    return with_node(out, answer);
}

HRESULT Element::get_IsReadOnly(BOOL* out) {
    const auto answer = [&](const AccessNode* node) {
        if (node == nullptr)
            return element_not_available;
        *out = (node->states & state_editable) == 0 || (node->actions & action_set_text) == 0;
        return S_OK;
    };
    return with_node(out, answer);
}

}  // namespace platform::uia
