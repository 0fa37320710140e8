// The screen readers' bridge on Windows: a UI Automation provider for the main window. The
// window's procedure is wrapped to answer WM_GETOBJECT with a fragment root; every node of the
// published tree is a fragment, one COM object per key kept across frames. UI Automation calls
// the objects on its own threads: they read the last published tree under a mutex and hand
// requests to on_request, never touching the window's state. Whatever a client sends is checked
// where it comes in, and a request the window does not take fails for the client. Every
// uiautomationcore.dll function is looked up at run time, so the program starts where the DLL or
// a function is missing.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <ole2.h>
#include <oleauto.h>
#include <uiautomationcore.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/screen_reader.h"
#include "platform/screen_reader_uia.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

// From UIAutomationCoreApi.h, whose MinGW-w64 copy does not compile as C++.
constexpr LONG root_object_id = -25;
constexpr int append_runtime_id = 3;
constexpr HRESULT element_not_available = static_cast<HRESULT>(0x80040201);
constexpr HRESULT not_supported = static_cast<HRESULT>(0x80040204);
constexpr HRESULT invalid_operation = static_cast<HRESULT>(0x80131509);

// The identifiers this bridge uses (UIAutomationClient.h's values).
constexpr int invoke_pattern = 10000;
constexpr int value_pattern = 10002;
constexpr int toggle_pattern = 10015;
constexpr int scroll_item_pattern = 10017;

constexpr int control_type_property = 30003;
constexpr int name_property = 30005;
constexpr int has_keyboard_focus_property = 30008;
constexpr int is_keyboard_focusable_property = 30009;
constexpr int is_enabled_property = 30010;
constexpr int automation_id_property = 30011;
constexpr int help_text_property = 30013;
constexpr int value_value_property = 30045;
constexpr int toggle_state_property = 30086;
constexpr int live_setting_property = 30135;

constexpr int focus_changed_event = 20005;
constexpr int live_region_changed_event = 20024;

constexpr int button_control = 50000;
constexpr int check_box_control = 50002;
constexpr int edit_control = 50004;
constexpr int list_item_control = 50007;
constexpr int list_control = 50008;
constexpr int status_bar_control = 50017;
constexpr int text_control = 50020;
constexpr int window_control = 50032;
constexpr int pane_control = 50033;

constexpr int structure_child_added = 0;
constexpr int structure_child_removed = 1;
constexpr int notification_other = 4;
constexpr int notification_most_recent = 3;
constexpr int live_polite = 1;

// --- uiautomationcore.dll, looked up at run time --------------------------------------------

struct UiaApi {
    LRESULT(WINAPI* return_raw_element_provider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
    HRESULT(WINAPI* host_provider_from_hwnd)(HWND, IRawElementProviderSimple**) = nullptr;
    HRESULT(WINAPI* raise_automation_event)(IRawElementProviderSimple*, EVENTID) = nullptr;
    HRESULT(WINAPI* raise_property_changed)
    (IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT) = nullptr;
    HRESULT(WINAPI* raise_structure_changed)(IRawElementProviderSimple*, int, int*, int) = nullptr;
    HRESULT(WINAPI* raise_notification)(IRawElementProviderSimple*, int, int, BSTR, BSTR) = nullptr;
    BOOL(WINAPI* clients_are_listening)() = nullptr;
    HRESULT(WINAPI* disconnect_provider)(IRawElementProviderSimple*) = nullptr;
};

template <typename Function>
void look_up(HMODULE dll, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// Wine 8 exports UiaRaiseStructureChangedEvent as a stub that raises an exception when called:
// it is left out there. Wine is told by its ntdll.
bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

UiaApi load_uia() {
    UiaApi api;
    const HMODULE dll = LoadLibraryW(L"uiautomationcore.dll");
    if (dll == nullptr)
        return api;
    look_up(dll, "UiaReturnRawElementProvider", api.return_raw_element_provider);
    look_up(dll, "UiaHostProviderFromHwnd", api.host_provider_from_hwnd);
    look_up(dll, "UiaRaiseAutomationEvent", api.raise_automation_event);
    look_up(dll, "UiaRaiseAutomationPropertyChangedEvent", api.raise_property_changed);
    if (!under_wine())
        look_up(dll, "UiaRaiseStructureChangedEvent", api.raise_structure_changed);
    look_up(dll, "UiaRaiseNotificationEvent", api.raise_notification);  // Windows 10 1709 on
    look_up(dll, "UiaClientsAreListening", api.clients_are_listening);
    look_up(dll, "UiaDisconnectProvider", api.disconnect_provider);
    return api;
}

UiaApi uia;

BSTR bstr(std::string_view text) {
    const std::wstring wide = utf8_to_utf16(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

struct Element;

// The bridge's state. `guard` covers the model, the objects and the requests; the window's
// procedure and the flags are set on the window's thread.
struct Bridge {
    std::mutex guard;
    AccessTree tree;
    AccessPoint origin;
    std::map<std::uint64_t, int> index;          // node by key: the window gives no two nodes one
    std::map<std::uint64_t, Element*> elements;  // one reference each
    Element* root = nullptr;
    HWND window = nullptr;
    WNDPROC previous = nullptr;
    ScreenReaderRequest on_request;  // none once the bridge stopped
    int requests_in_flight = 0;      // in on_request, outside the guard
    std::condition_variable requests_ended;
    std::atomic<bool> asked{false};  // a client has asked for the window's provider
};

// Kept for the process's life: an object a client still holds may ask it after the bridge stops.
Bridge* bridge = nullptr;
std::atomic<bool> running{false};

// How long the stop waits for a request in the window's hands and for the apartment's thread: a
// client that hangs must not hold up the exit, and the data is saved by then.
constexpr std::chrono::milliseconds stop_wait{1500};

// The thread that keeps the process's multithreaded COM apartment, in which UI Automation calls
// the objects from its own threads. It also raises the events and lets go of gone objects: a
// raise may wait on a client that is itself waiting for the window (a WM_GETOBJECT it sent), so
// the window's thread never makes one. A raise may also wait on a client for good: a thread that
// does not end at the stop keeps this state, never freed, until the process ends.
struct Apartment {
    std::thread thread;
    std::mutex guard;
    std::condition_variable changed;
    std::vector<std::function<void()>> work;
    bool ready = false;
    bool stop = false;
    bool finished = false;  // the thread has left COM and touches nothing more
};
Apartment* apartment = nullptr;  // a plain pointer: no static's destructor frees it under the thread

// Hands a request to the window: S_OK when it took it, UIA_E_INVALIDOPERATION when it refused it
// (its queue full), UIA_E_ELEMENTNOTAVAILABLE when the bridge has stopped. The guard is let go
// meanwhile, so that the window's receiver may take its own locks.
HRESULT hand_to_window(std::uint64_t key, std::uint32_t action, std::string text) {
    ScreenReaderRequest on_request;
    {
        const std::lock_guard lock(bridge->guard);
        if (!bridge->on_request)
            return element_not_available;
        on_request = bridge->on_request;
        ++bridge->requests_in_flight;
    }
    const bool taken = on_request(key, action, std::move(text));
    {
        const std::lock_guard lock(bridge->guard);
        if (--bridge->requests_in_flight == 0)
            bridge->requests_ended.notify_all();
    }
    return taken ? S_OK : invalid_operation;
}

// --- One object per node ------------------------------------------------------------------------

struct Element final : IRawElementProviderSimple,
                       IRawElementProviderFragment,
                       IRawElementProviderFragmentRoot,
                       IInvokeProvider,
                       IValueProvider,
                       IScrollItemProvider,
                       IToggleProvider {
    std::atomic<ULONG> references{1};
    std::uint64_t key = 0;
    bool is_root = false;
    std::atomic<bool> gone{false};  // left the tree; touched under the bridge's guard

    // The node's index in the current tree, under the guard; -1 when it is gone.
    int node_index() const {
        if (gone)
            return -1;
        if (is_root)
            return bridge->tree.nodes.empty() ? -2 : 0;
        const auto found = bridge->index.find(key);
        return found == bridge->index.end() ? -1 : found->second;
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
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
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = ProviderOptions_ServerSideProvider;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override;
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* out) override;
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        HWND window = nullptr;
        {
            const std::lock_guard lock(bridge->guard);
            window = bridge->window;
        }
        if (is_root && window != nullptr && uia.host_provider_from_hwnd != nullptr)
            return uia.host_provider_from_hwnd(window, out);
        return S_OK;
    }

    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction,
                                       IRawElementProviderFragment** out) override;
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override;
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override;
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        return S_OK;
    }
    // A node that cannot take the focus says so: doing nothing would tell the client it moved.
    HRESULT STDMETHODCALLTYPE SetFocus() override { return ask(action_focus, {}, invalid_operation); }
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        const std::lock_guard lock(bridge->guard);
        if (node_index() == -1)
            return element_not_available;
        *out = bridge->root;
        bridge->root->AddRef();
        return S_OK;
    }

    // IRawElementProviderFragmentRoot
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y,
                                                       IRawElementProviderFragment** out) override;
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override;

    // Patterns
    HRESULT STDMETHODCALLTYPE Invoke() override { return ask(action_press, {}, not_supported); }
    HRESULT STDMETHODCALLTYPE Toggle() override { return ask(action_press, {}, not_supported); }
    HRESULT STDMETHODCALLTYPE get_ToggleState(int* out) override {
        if (out == nullptr)
            return E_POINTER;
        const std::lock_guard lock(bridge->guard);
        const int at = node_index();
        if (at < 0)
            return element_not_available;
        *out = (bridge->tree.nodes[static_cast<std::size_t>(at)].states & state_checked) != 0 ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override {
        if (out == nullptr)
            return E_POINTER;
        const std::lock_guard lock(bridge->guard);
        const int at = node_index();
        if (at < 0)
            return element_not_available;
        *out = bstr(bridge->tree.nodes[static_cast<std::size_t>(at)].value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override {
        if (out == nullptr)
            return E_POINTER;
        const std::lock_guard lock(bridge->guard);
        const int at = node_index();
        if (at < 0)
            return element_not_available;
        const AccessNode& node = bridge->tree.nodes[static_cast<std::size_t>(at)];
        *out = (node.states & state_editable) == 0 || (node.actions & action_set_text) == 0;
        return S_OK;
    }
    // Documented to fail where the item cannot be scrolled into view.
    HRESULT STDMETHODCALLTYPE ScrollIntoView() override {
        return ask(action_scroll_into_view, {}, invalid_operation);
    }

    // A request for the window's thread, when the node offers the action; `not_offered` where it
    // does not.
    HRESULT ask(std::uint32_t action, std::string text, HRESULT not_offered) {
        std::uint64_t node_key = 0;
        {
            const std::lock_guard lock(bridge->guard);
            const int at = node_index();
            if (at == -1)
                return element_not_available;
            if (at < 0)
                return not_offered;  // the window before its first frame
            const AccessNode& node = bridge->tree.nodes[static_cast<std::size_t>(at)];
            if ((node.actions & action) == 0)
                return not_offered;
            node_key = node.key;
        }
        return hand_to_window(node_key, action, std::move(text));
    }
};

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

// The object of node `at`, created when first asked for; under the guard. Not referenced.
Element* element_at(int at) {
    if (at == 0)
        return bridge->root;
    const std::uint64_t key = bridge->tree.nodes[static_cast<std::size_t>(at)].key;
    Element*& element = bridge->elements[key];
    if (element == nullptr) {
        element = new Element;
        element->key = key;
    }
    return element;
}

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

// A node's runtime id, from its key alone; UI Automation puts the window's own before it.
std::vector<int> runtime_id_of(std::uint64_t key) {
    return {append_runtime_id, static_cast<int>(key & 0x7fffffff), static_cast<int>((key >> 31) & 0x7fffffff),
            static_cast<int>(key >> 62)};
}

VARIANT string_variant(std::string_view text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstr(text);
    return v;
}

HRESULT Element::GetPatternProvider(PATTERNID pattern, IUnknown** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    const std::lock_guard lock(bridge->guard);
    const int at = node_index();
    if (at == -1)
        return element_not_available;
    if (at < 0)
        return S_OK;
    const AccessNode& node = bridge->tree.nodes[static_cast<std::size_t>(at)];
    if (pattern == invoke_pattern && (node.actions & action_press) && node.role != Role::check_box)
        *out = static_cast<IInvokeProvider*>(this);
    else if (pattern == toggle_pattern && (node.actions & action_press) && node.role == Role::check_box)
        *out = static_cast<IToggleProvider*>(this);
    else if (pattern == value_pattern && node.role == Role::entry)
        *out = static_cast<IValueProvider*>(this);
    else if (pattern == scroll_item_pattern && (node.actions & action_scroll_into_view))
        *out = static_cast<IScrollItemProvider*>(this);
    if (*out != nullptr)
        AddRef();
    return S_OK;
}

HRESULT Element::GetPropertyValue(PROPERTYID property, VARIANT* out) {
    if (out == nullptr)
        return E_POINTER;
    VariantInit(out);
    const std::lock_guard lock(bridge->guard);
    const int at = node_index();
    if (at == -1)
        return element_not_available;
    if (at < 0)
        return S_OK;  // the window before its first frame: the host tells about it
    const AccessNode& node = bridge->tree.nodes[static_cast<std::size_t>(at)];
    const auto flag = [&](bool value) {
        out->vt = VT_BOOL;
        out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    };
    switch (property) {
        case control_type_property:
            out->vt = VT_I4;
            out->lVal = control_type(node.role);
            break;
        case name_property:
            *out = string_variant(node.name);
            break;
        case help_text_property:
            if (!node.description.empty())
                *out = string_variant(node.description);
            break;
        case automation_id_property: {
            // The key, which stays the same while the control does.
            char text[32];
            wsprintfA(text, "%08lx%08lx", static_cast<unsigned long>(node.key >> 32),
                      static_cast<unsigned long>(node.key & 0xffffffffu));
            *out = string_variant(text);
            break;
        }
        case has_keyboard_focus_property:
            flag((node.states & state_focused) != 0);
            break;
        case is_keyboard_focusable_property:
            flag((node.states & state_focusable) != 0);
            break;
        case is_enabled_property:
            flag(true);
            break;
        case value_value_property:
            if (node.role == Role::entry)
                *out = string_variant(node.value);
            break;
        case toggle_state_property:
            if (node.role == Role::check_box) {
                out->vt = VT_I4;
                out->lVal = (node.states & state_checked) != 0 ? 1 : 0;
            }
            break;
        case live_setting_property:
            if (node.live) {
                out->vt = VT_I4;
                out->lVal = live_polite;
            }
            break;
        default:
            break;
    }
    return S_OK;
}

HRESULT Element::Navigate(NavigateDirection direction, IRawElementProviderFragment** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    const std::lock_guard lock(bridge->guard);
    const int at = node_index();
    if (at == -1)
        return element_not_available;
    if (at < 0)
        return S_OK;
    const std::vector<AccessNode>& nodes = bridge->tree.nodes;
    const int count = static_cast<int>(nodes.size());
    const int parent = nodes[static_cast<std::size_t>(at)].parent;
    const auto parent_of = [&](int i) { return nodes[static_cast<std::size_t>(i)].parent; };
    int found = -1;
    switch (direction) {
        case NavigateDirection_Parent:
            found = parent;
            break;
        case NavigateDirection_FirstChild:
            for (int i = at + 1; i < count && found < 0; ++i)
                if (parent_of(i) == at)
                    found = i;
            break;
        case NavigateDirection_LastChild:
            for (int i = count - 1; i > at && found < 0; --i)
                if (parent_of(i) == at)
                    found = i;
            break;
        case NavigateDirection_NextSibling:
            if (parent >= 0)
                for (int i = at + 1; i < count && found < 0; ++i)
                    if (parent_of(i) == parent)
                        found = i;
            break;
        case NavigateDirection_PreviousSibling:
            if (parent >= 0)
                for (int i = at - 1; i > parent && found < 0; --i)
                    if (parent_of(i) == parent)
                        found = i;
            break;
    }
    if (found >= 0) {
        Element* element = element_at(found);
        element->AddRef();
        *out = static_cast<IRawElementProviderFragment*>(element);
    }
    return S_OK;
}

HRESULT Element::GetRuntimeId(SAFEARRAY** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (is_root)
        return S_OK;  // the window's own, from its host
    {
        const std::lock_guard lock(bridge->guard);
        if (node_index() < 0)
            return element_not_available;
    }
    std::vector<int> parts = runtime_id_of(key);
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(parts.size()));
    if (array == nullptr)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(parts.size()); ++i)
        SafeArrayPutElement(array, &i, &parts[static_cast<std::size_t>(i)]);
    *out = array;
    return S_OK;
}

HRESULT Element::get_BoundingRectangle(UiaRect* out) {
    if (out == nullptr)
        return E_POINTER;
    *out = UiaRect{};
    const std::lock_guard lock(bridge->guard);
    const int at = node_index();
    if (at == -1)
        return element_not_available;
    if (at < 0)
        return S_OK;
    const AccessNode& node = bridge->tree.nodes[static_cast<std::size_t>(at)];
    out->left = bridge->origin.x + node.min.x;
    out->top = bridge->origin.y + node.min.y;
    out->width = node.max.x - node.min.x;
    out->height = node.max.y - node.min.y;
    return S_OK;
}

HRESULT Element::ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    // A point that is no number, or far beyond any screen, holds no element.
    if (!std::isfinite(x) || !std::isfinite(y))
        return S_OK;
    const std::lock_guard lock(bridge->guard);
    const std::vector<AccessNode>& nodes = bridge->tree.nodes;
    const double cx = x - bridge->origin.x;
    const double cy = y - bridge->origin.y;
    // The last node in reading order that holds the point is the innermost one.
    int found = -1;
    for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
        const AccessNode& node = nodes[static_cast<std::size_t>(i)];
        if (cx >= node.min.x && cx < node.max.x && cy >= node.min.y && cy < node.max.y)
            found = i;
    }
    if (found >= 0) {
        Element* element = element_at(found);
        element->AddRef();
        *out = static_cast<IRawElementProviderFragment*>(element);
    }
    return S_OK;
}

HRESULT Element::GetFocus(IRawElementProviderFragment** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    const std::lock_guard lock(bridge->guard);
    const std::vector<AccessNode>& nodes = bridge->tree.nodes;
    for (int i = 1; i < static_cast<int>(nodes.size()); ++i) {
        if (nodes[static_cast<std::size_t>(i)].states & state_focused) {
            Element* element = element_at(i);
            element->AddRef();
            *out = static_cast<IRawElementProviderFragment*>(element);
            break;
        }
    }
    return S_OK;
}

// --- The window --------------------------------------------------------------------------------

void start_apartment();

// uiautomationcore.dll and the apartment, taken when the first client asks: a start where nobody
// reads the window pays for neither. On the window's thread (or the test's).
bool ready_for_clients() {
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        uia = load_uia();
    }
    if (uia.return_raw_element_provider == nullptr)
        return false;
    if (apartment == nullptr)
        start_apartment();
    return true;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_GETOBJECT && static_cast<LONG>(lparam) == root_object_id && running &&
        ready_for_clients()) {
        // The tree is built only once somebody asks: the first question wakes the window, whose
        // next frame publishes it.
        if (!bridge->asked.exchange(true))
            static_cast<void>(hand_to_window(0, 0, {}));
        return uia.return_raw_element_provider(window, wparam, lparam, bridge->root);
    }
    // UI Automation lets go of what it was handed for a window being destroyed.
    if (message == WM_DESTROY && uia.return_raw_element_provider != nullptr)
        uia.return_raw_element_provider(window, 0, 0, nullptr);
    return CallWindowProcW(bridge->previous, window, message, wparam, lparam);
}

struct FindWindow {
    DWORD process = 0;
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK look_at_window(HWND window, LPARAM data) {
    auto& find = *reinterpret_cast<FindWindow*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != find.process)
        return TRUE;
    wchar_t title[256];
    const int length = GetWindowTextW(window, title, 256);
    if (find.title == std::wstring_view(title, static_cast<std::size_t>(length))) {
        find.found = window;
        return FALSE;
    }
    return TRUE;
}

// Wine's COM takes an interface's RPC registration away when the last object marshaled with
// that interface is released, and waits for the calls on it to finish. A call that finishes
// while that wait is being set up is missed, and the wait never ends (Wine 8's rpcrt4,
// RpcServerUnregisterIf): the releasing call hangs, and with it every later marshaling in this
// process, the window's answer to WM_GETOBJECT included. Wine's UI Automation marshals its own
// two interfaces to a client and releases them at every property a client reads, so under load
// this happens within minutes. An inert object marshaled once with each of them, and never
// released, keeps their registrations for the process's life. Under Wine only.
struct Registration final : IUnknown {
    // Both interfaces have four methods after IUnknown's. Nobody holds this object's marshaled
    // form but us, so none is ever called; should one be, it fails.
    virtual HRESULT STDMETHODCALLTYPE first() { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE second() { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE third() { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE fourth() { return E_NOTIMPL; }

    explicit Registration(const IID& held) : iid(held) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (riid != IID_IUnknown && riid != iid)
            return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    const IID iid;
    std::atomic<ULONG> references{1};
};

// On the apartment's thread. What it marshals stays registered until the process ends.
void hold_wine_registrations() {
    // IWineUiaProvider and IWineUiaNode, as Wine 8 registers them.
    static constexpr IID wine_interfaces[] = {
        {0x57865755, 0x6c05, 0x4522, {0x98, 0xdf, 0x4c, 0xa6, 0x58, 0xb7, 0x68, 0xef}},
        {0xbccb6799, 0xd831, 0x4057, {0xbd, 0x50, 0x64, 0x25, 0x82, 0x3f, 0xf1, 0xa3}},
    };
    for (const IID& iid : wine_interfaces) {
        IStream* stream = nullptr;
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
            continue;
        auto* holder = new Registration(iid);
        // Table-strong: the stub stays until the data is released, which it never is.
        if (FAILED(CoMarshalInterface(stream, iid, holder, MSHCTX_LOCAL, nullptr, MSHLFLAGS_TABLESTRONG)))
            stream->Release();  // a Wine without this interface: nothing to hold
        holder->Release();
    }
}

void start_apartment() {
    auto* a = new Apartment;
    try {
        a->thread = std::thread([a] {
            const HRESULT status = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (SUCCEEDED(status) && under_wine())
                hold_wine_registrations();
            std::unique_lock lock(a->guard);
            a->ready = true;
            a->changed.notify_all();
            for (;;) {
                a->changed.wait(
                    lock, [&] { return a->stop || !a->work.empty(); });
                if (a->work.empty())
                    break;  // stopped, and everything asked before the stop is done
                std::vector<std::function<void()>> taken;
                taken.swap(a->work);
                lock.unlock();
                for (const std::function<void()>& job : taken)
                    job();
                lock.lock();
            }
            lock.unlock();
            if (SUCCEEDED(status))
                CoUninitialize();
            lock.lock();
            a->finished = true;
            a->changed.notify_all();
        });
    } catch (const std::system_error&) {
        delete a;
        return;
    }
    std::unique_lock lock(a->guard);
    a->changed.wait(lock, [&] { return a->ready; });
    apartment = a;
}

// Asks the apartment's thread to end once its work is done and waits for it until `deadline`.
// False when it is still running then (in a raise that waits on a client): it is let go, with its
// state, for the rest of the process's life.
bool stop_apartment(std::chrono::steady_clock::time_point deadline) {
    if (apartment == nullptr)
        return true;
    Apartment* a = apartment;
    apartment = nullptr;
    bool ended = false;
    {
        std::unique_lock lock(a->guard);
        a->stop = true;
        a->changed.notify_all();
        ended = a->changed.wait_until(lock, deadline, [&] { return a->finished; });
    }
    if (!ended) {
        a->thread.detach();
        return false;
    }
    a->thread.join();
    delete a;
    return true;
}

void run_on_apartment(std::function<void()> job) {
    if (apartment == nullptr) {
        job();
        return;
    }
    const std::lock_guard lock(apartment->guard);
    apartment->work.push_back(std::move(job));
    apartment->changed.notify_all();
}

// Takes the frame's tree in; what left it is marked gone and its reference returned in `dropped`.
void take_frame(ScreenReaderFrame& frame, std::vector<Element*>& dropped) {
    bridge->tree = std::move(frame.tree);
    bridge->origin = frame.window_origin;
    bridge->index.clear();
    for (std::size_t i = 0; i < bridge->tree.nodes.size(); ++i)
        bridge->index.emplace(bridge->tree.nodes[i].key, static_cast<int>(i));
    for (auto it = bridge->elements.begin(); it != bridge->elements.end();) {
        if (bridge->index.count(it->first) == 0) {
            it->second->gone = true;
            dropped.push_back(it->second);
            it = bridge->elements.erase(it);
        } else {
            ++it;
        }
    }
}

// An event to raise once the guard is let go: UI Automation may call back into the objects.
enum class Tell : std::uint8_t { focus, value, added, removed, announced, name };

struct Raise {
    Element* element = nullptr;  // referenced
    Tell what = Tell::focus;
    std::string text;
    std::string old_text;
    std::vector<int> runtime_id;  // of a removed node, raised on its parent
};

void raise_property(IRawElementProviderSimple* simple, int property, std::string_view before,
                    std::string_view now) {
    if (uia.raise_property_changed == nullptr)
        return;
    VARIANT old_value = string_variant(before);
    VARIANT new_value = string_variant(now);
    uia.raise_property_changed(simple, property, old_value, new_value);
    VariantClear(&old_value);
    VariantClear(&new_value);
}

void raise(Raise& event) {
    auto* simple = static_cast<IRawElementProviderSimple*>(event.element);
    switch (event.what) {
        case Tell::focus:
            if (uia.raise_automation_event != nullptr)
                uia.raise_automation_event(simple, focus_changed_event);
            break;
        case Tell::value:
            raise_property(simple, value_value_property, event.old_text, event.text);
            break;
        case Tell::name:
            raise_property(simple, name_property, event.old_text, event.text);
            break;
        case Tell::added:
            if (uia.raise_structure_changed != nullptr)
                uia.raise_structure_changed(simple, structure_child_added, nullptr, 0);
            break;
        case Tell::removed:
            if (uia.raise_structure_changed != nullptr)
                uia.raise_structure_changed(simple, structure_child_removed, event.runtime_id.data(),
                                            static_cast<int>(event.runtime_id.size()));
            break;
        case Tell::announced:
            if (uia.raise_notification != nullptr) {
                BSTR text = bstr(event.text);
                BSTR activity = SysAllocString(L"tambrik-notice");
                uia.raise_notification(simple, notification_other, notification_most_recent, text, activity);
                SysFreeString(activity);
                SysFreeString(text);
            } else if (uia.raise_automation_event != nullptr) {
                uia.raise_automation_event(simple, live_region_changed_event);
            }
            break;
    }
}

// The events of a frame whose tree has just been taken in; `before` is the tree it replaced. Under
// the guard.
std::vector<Raise> events_of(const std::vector<AccessEvent>& events, const AccessTree& before) {
    std::vector<Raise> raises;
    const auto add = [&](int at, Raise raise) {
        raise.element = element_at(at);
        raise.element->AddRef();
        raises.push_back(std::move(raise));
    };
    const auto index_of_key = [&](std::uint64_t key) {
        const auto found = bridge->index.find(key);
        return found == bridge->index.end() ? -1 : found->second;
    };
    for (const AccessEvent& event : events) {
        switch (event.kind) {
            case AccessEventKind::focus_moved:
                if (event.key != 0 && index_of_key(event.key) > 0)
                    add(index_of_key(event.key), {nullptr, Tell::focus, {}, {}, {}});
                break;
            case AccessEventKind::text_changed:
                if (index_of_key(event.key) > 0)
                    add(index_of_key(event.key), {nullptr, Tell::value, event.text, {}, {}});
                break;
            case AccessEventKind::added:
                if (index_of_key(event.key) > 0)
                    add(index_of_key(event.key), {nullptr, Tell::added, {}, {}, {}});
                break;
            case AccessEventKind::announced:
                if (index_of_key(event.key) >= 0)
                    add(index_of_key(event.key), {nullptr, Tell::announced, event.text, {}, {}});
                break;
            case AccessEventKind::removed:
                // Told on the parent that is still there, with the gone node's runtime id.
                for (std::size_t i = 0; i < before.nodes.size(); ++i) {
                    if (before.nodes[i].key != event.key)
                        continue;
                    const int parent = before.nodes[i].parent;
                    const int still =
                        index_of_key(before.nodes[static_cast<std::size_t>(parent < 0 ? 0 : parent)].key);
                    add(still < 0 ? 0 : still, {nullptr, Tell::removed, {}, {}, runtime_id_of(event.key)});
                    break;
                }
                break;
        }
    }
    // Names changed on objects a client has seen: the theme button's, a record's row.
    for (const AccessNode& node : before.nodes) {
        if (bridge->elements.count(node.key) == 0)
            continue;
        const int now = index_of_key(node.key);
        if (now < 0)
            continue;
        const std::string& name = bridge->tree.nodes[static_cast<std::size_t>(now)].name;
        if (name != node.name)
            add(now, {nullptr, Tell::name, name, node.name, {}});
    }
    return raises;
}

}  // namespace

void start_screen_reader_bridge(std::string_view app_name, ScreenReaderRequest on_request) {
    if (running)
        return;
    FindWindow find{GetCurrentProcessId(), utf8_to_utf16(app_name), nullptr};
    EnumWindows(look_at_window, reinterpret_cast<LPARAM>(&find));
    if (find.found == nullptr)
        return;
    if (bridge == nullptr) {
        bridge = new Bridge;
        bridge->root = new Element;
        bridge->root->is_root = true;
    }
    {
        const std::lock_guard lock(bridge->guard);
        bridge->on_request = std::move(on_request);
        bridge->window = find.found;
        bridge->root->gone = false;
    }
    bridge->previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(find.found, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(window_procedure)));
    running = true;
}

bool screen_reader_bridge_running() {
    return running && bridge->asked;
}

void publish_to_screen_readers(ScreenReaderFrame frame) {
    if (!running)
        return;
    // Asked outside the guard: it is UI Automation's call, and may take its time.
    const bool listening = uia.clients_are_listening == nullptr || uia.clients_are_listening();
    std::vector<Element*> dropped;
    std::vector<Raise> raises;
    {
        const std::lock_guard lock(bridge->guard);
        const AccessTree before = std::move(bridge->tree);
        const std::vector<AccessEvent> events = std::move(frame.events);
        take_frame(frame, dropped);
        if (listening)
            raises = events_of(events, before);
    }
    if (raises.empty() && dropped.empty())
        return;
    run_on_apartment([raises = std::move(raises), dropped = std::move(dropped)]() mutable {
        for (Raise& event : raises) {
            raise(event);
            event.element->Release();
        }
        for (Element* element : dropped) {
            if (uia.disconnect_provider != nullptr)
                uia.disconnect_provider(static_cast<IRawElementProviderSimple*>(element));
            element->Release();
        }
    });
}

bool stop_screen_reader_bridge() {
    if (!running)
        return true;
    running = false;
    const auto deadline = std::chrono::steady_clock::now() + stop_wait;
    HWND window = nullptr;
    std::vector<Element*> dropped;
    bool requests_ended = false;
    {
        std::unique_lock lock(bridge->guard);
        window = bridge->window;
        bridge->window = nullptr;
        bridge->on_request = nullptr;  // no request starts from now on
        bridge->tree.nodes.clear();
        bridge->index.clear();
        for (auto& [key, element] : bridge->elements) {
            element->gone = true;
            dropped.push_back(element);
        }
        bridge->elements.clear();
        bridge->root->gone = true;
        // A request already in the window's receiver may use what the window lets go after this.
        requests_ended =
            bridge->requests_ended.wait_until(lock, deadline, [] { return bridge->requests_in_flight == 0; });
    }
    // The window is usually gone by now; where it is not, it gets its own procedure back.
    if (IsWindow(window)) {
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == window_procedure)
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(bridge->previous));
        if (uia.return_raw_element_provider != nullptr)
            uia.return_raw_element_provider(window, 0, 0, nullptr);
    }
    for (Element* element : dropped)
        element->Release();
    bridge->asked = false;
    const bool apartment_ended = stop_apartment(deadline);
    return requests_ended && apartment_ended;
}

// --- For the tests -------------------------------------------------------------------------------

IRawElementProviderSimple* screen_reader_root_provider() {
    if (!running || !ready_for_clients())
        return nullptr;
    bridge->asked = true;
    bridge->root->AddRef();
    return static_cast<IRawElementProviderSimple*>(bridge->root);
}

bool run_where_screen_reader_events_are_raised(std::function<void()> job) {
    if (apartment == nullptr)
        return false;
    run_on_apartment(std::move(job));
    return true;
}

}  // namespace platform
