// The UI Automation provider's objects called as UI Automation calls them, in this process: the
// tree walked, the properties and rectangles read, the patterns' methods turned into requests,
// objects kept across frames and a gone one refusing, the window answering WM_GETOBJECT; what a
// hostile client sends refused where it comes in, and a stop that a held-up client cannot hold.

#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "access_model.h"
#include "platform/screen_reader.h"
#include "platform/screen_reader_uia.h"
#include "platform/screen_reader_uia_api.h"
#include "platform/windows_text.h"
#include "support.h"

namespace {

constexpr HRESULT element_not_available = static_cast<HRESULT>(0x80040201);
constexpr HRESULT not_supported = static_cast<HRESULT>(0x80040204);
constexpr HRESULT invalid_operation = static_cast<HRESULT>(0x80131509);
constexpr LONG root_object_id = -25;

// Longer than any stop may take: a wait that reaches it is a stop that hung.
constexpr std::chrono::seconds hung{30};

// Where a held-up thread waits, or says it got to: opened once, and at the latest when the test
// ends, whatever failed. A thread that may outlive the test waits on a copy of door().
class Gate {
  public:
    ~Gate() { open(); }
    void open() {
        std::call_once(
            opened_, [&] { promise_.set_value(); });
    }
    std::shared_future<void> door() const { return door_; }
    bool reached() const { return door_.wait_for(hung) == std::future_status::ready; }

  private:
    std::promise<void> promise_;
    std::shared_future<void> door_ = promise_.get_future().share();
    std::once_flag opened_;
};

struct Asked {
    std::uint64_t key;
    std::uint32_t action;
    std::string text;
    bool operator==(const Asked&) const = default;
};

// A failure shows the request, and of a long text its length and first letters.
void PrintTo(const Asked& asked, std::ostream* out) {
    *out << "{" << asked.key << ", " << asked.action << ", \"" << asked.text.substr(0, 40) << "\" ("
         << asked.text.size() << " bytes)}";
}

AccessNode node(std::uint64_t key, int parent, Role role, std::string name, AccessPoint min = {},
                AccessPoint max = {}) {
    AccessNode n;
    n.key = key;
    n.parent = parent;
    n.role = role;
    n.name = std::move(name);
    n.min = min;
    n.max = max;
    return n;
}

// The main screen in small: the input row with the focus, a button, two records' rows.
AccessTree main_screen() {
    AccessTree tree;
    tree.nodes.push_back(node(1, -1, Role::frame, "Тамбрик", {0, 0}, {1000, 680}));
    tree.nodes.push_back(node(2, 0, Role::panel, "Записи", {0, 40}, {1000, 600}));
    AccessNode entry = node(3, 1, Role::entry, "Новая запись", {10, 20}, {300, 44});
    entry.value = "черновик";
    entry.description = "Enter добавляет запись";
    entry.states = state_focused | state_focusable | state_editable;
    entry.actions = action_focus | action_set_text;
    tree.nodes.push_back(entry);
    AccessNode add = node(4, 1, Role::push_button, "Добавить", {310, 20}, {400, 44});
    add.states = state_focusable;
    add.actions = action_press | action_focus;
    add.shortcut = "Ctrl+N";
    tree.nodes.push_back(add);
    tree.nodes.push_back(node(5, 1, Role::list, "Список записей", {10, 60}, {990, 500}));
    AccessNode first = node(6, 4, Role::list_item, "Первая", {10, 60}, {990, 90});
    first.actions = action_scroll_into_view;
    tree.nodes.push_back(first);
    AccessNode remove_first = node(7, 5, Role::push_button, "Удалить запись «Первая»", {900, 60}, {990, 90});
    remove_first.actions = action_press | action_focus;
    tree.nodes.push_back(remove_first);
    AccessNode second = node(8, 4, Role::list_item, "Вторая", {10, 90}, {990, 120});
    second.actions = action_scroll_into_view;
    tree.nodes.push_back(second);
    AccessNode remove_second =
        node(9, 7, Role::push_button, "Удалить запись «Вторая»", {900, 90}, {990, 120});
    remove_second.actions = action_press | action_focus;
    tree.nodes.push_back(remove_second);
    AccessNode status = node(10, 0, Role::label, "сохранено", {0, 650}, {1000, 680});
    status.live = true;
    tree.nodes.push_back(status);
    return tree;
}

template <typename Interface>
struct Held {
    Interface* p = nullptr;
    Held() = default;
    explicit Held(Interface* q) : p(q) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (p != nullptr)
            p->Release();
    }
    Interface* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

std::string text_of(const VARIANT& v) {
    if (v.vt != VT_BSTR || v.bstrVal == nullptr)
        return {};
    return platform::utf16_to_utf8(std::wstring_view(v.bstrVal, SysStringLen(v.bstrVal)));
}

// What a listening client hears: uiautomationcore.dll's raises replaced by these, each heard as
// the name of the object it was raised on and what was raised.
struct Heard {
    std::string element;
    std::string what;
    bool operator==(const Heard&) const = default;
};

void PrintTo(const Heard& heard, std::ostream* out) {
    *out << "{" << heard.element << ", " << heard.what << "}";
}

std::mutex heard_guard;
std::vector<Heard> heard;
std::atomic<bool> clients_listen{true};

std::vector<Heard> take_heard() {
    const std::lock_guard lock(heard_guard);
    std::vector<Heard> result;
    result.swap(heard);
    return result;
}

// On the thread that raises, outside the provider's lock, as UI Automation would ask.
void hear(IRawElementProviderSimple* simple, std::string what) {
    VARIANT name;
    VariantInit(&name);
    simple->GetPropertyValue(30005, &name);
    const std::lock_guard lock(heard_guard);
    heard.push_back({text_of(name), std::move(what)});
    VariantClear(&name);
}

HRESULT WINAPI heard_event(IRawElementProviderSimple* simple, EVENTID id) {
    hear(simple, "event " + std::to_string(id));
    return S_OK;
}

HRESULT WINAPI heard_property(IRawElementProviderSimple* simple, PROPERTYID id, VARIANT before, VARIANT now) {
    hear(simple, "property " + std::to_string(id) + ": " + text_of(before) + " -> " + text_of(now));
    return S_OK;
}

HRESULT WINAPI heard_structure(IRawElementProviderSimple* simple, int change, int* id, int length) {
    std::string what = change == 0 ? "child added" : change == 1 ? "child removed" : "structure";
    for (int i = 0; i < length; ++i)
        what += " " + std::to_string(id[i]);
    hear(simple, what);
    return S_OK;
}

HRESULT WINAPI heard_notification(IRawElementProviderSimple* simple, int kind, int processing, BSTR text,
                                  BSTR activity) {
    hear(simple, "notification " + std::to_string(kind) + " " + std::to_string(processing) + " " +
                     platform::utf16_to_utf8(std::wstring_view(text, SysStringLen(text))) + " (" +
                     platform::utf16_to_utf8(std::wstring_view(activity, SysStringLen(activity))) + ")");
    return S_OK;
}

BOOL WINAPI heard_listening() {
    return clients_listen ? TRUE : FALSE;
}

// The raises heard while it lives; the system's put back once the bridge has stopped, so that its
// thread calls none of these after.
struct RaisesHeard {
    platform::uia::UiaApi system = platform::uia::api;
    RaisesHeard() {
        platform::uia::api.raise_automation_event = heard_event;
        platform::uia::api.raise_property_changed = heard_property;
        platform::uia::api.raise_structure_changed = heard_structure;
        platform::uia::api.raise_notification = heard_notification;
        platform::uia::api.clients_are_listening = heard_listening;
        clients_listen = true;
        take_heard();
    }
    ~RaisesHeard() {
        platform::stop_screen_reader_bridge();
        platform::uia::api = system;
    }
};

class ScreenReaderProvider : public ::testing::Test {
  protected:
    void SetUp() override {
        // Titled as the program's window is, in the one spelling tools/rename.sh rewrites.
        window =
            CreateWindowExW(0, L"STATIC", platform::utf8_to_utf16("Тамбрик").c_str(), WS_OVERLAPPEDWINDOW, 0,
                            0, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // tools/windows/test.sh runs the tests with an X server of their own.
        if (window == nullptr && running_under_wine())
            GTEST_SKIP() << "Wine opens no window without a display";
        ASSERT_NE(window, nullptr);
        start_bridge([this](std::uint64_t key, std::uint32_t action, std::string text) {
            const std::lock_guard lock(guard);
            asked.push_back({key, action, std::move(text)});
            return window_takes.load();
        });
    }
    void start_bridge(platform::ScreenReaderRequest receiver) {
        platform::start_screen_reader_bridge("Тамбрик", std::move(receiver));
    }
    void TearDown() override {
        platform::stop_screen_reader_bridge();
        if (window != nullptr)
            DestroyWindow(window);
    }

    // Served once the call returns: a client has asked (the bridge takes no tree before), and the
    // thread that puts trees in has come past this one.
    void publish(const AccessTree& tree) {
        Held<IRawElementProviderSimple> root(platform::screen_reader_root_provider());
        ASSERT_TRUE(root);
        platform::publish_to_screen_readers(tree, AccessPoint{100, 50});
        auto served = std::make_shared<Gate>();
        ASSERT_TRUE(platform::run_where_screen_reader_events_are_raised([served] { served->open(); }));
        ASSERT_TRUE(served->reached());
    }
    std::vector<Asked> taken() {
        const std::lock_guard lock(guard);
        std::vector<Asked> result;
        result.swap(asked);
        return result;
    }

    template <typename Interface>
    static Held<Interface> as(IUnknown* object) {
        Interface* found = nullptr;
        EXPECT_EQ(object->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(&found)), S_OK);
        return Held<Interface>(found);
    }
    static Held<IRawElementProviderFragment> fragment_of(IUnknown* object) {
        IRawElementProviderFragment* fragment = nullptr;
        object->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(&fragment));
        return Held<IRawElementProviderFragment>(fragment);
    }
    static Held<IRawElementProviderFragment> step(IRawElementProviderFragment* from,
                                                  NavigateDirection direction) {
        IRawElementProviderFragment* to = nullptr;
        EXPECT_EQ(from->Navigate(direction, &to), S_OK);
        return Held<IRawElementProviderFragment>(to);
    }
    static VARIANT property(IUnknown* object, PROPERTYID id, HRESULT expected = S_OK) {
        IRawElementProviderSimple* simple = nullptr;
        object->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(&simple));
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(simple->GetPropertyValue(id, &v), expected);
        simple->Release();
        return v;
    }
    static std::string name_of(IUnknown* object) {
        VARIANT v = property(object, 30005);
        std::string name = text_of(v);
        VariantClear(&v);
        return name;
    }
    // The fragment named so, found depth first from the root.
    Held<IRawElementProviderFragment> find(const std::string& name) {
        Held<IRawElementProviderSimple> root(platform::screen_reader_root_provider());
        std::vector<IRawElementProviderFragment*> stack;
        Held<IRawElementProviderFragment> start = fragment_of(root.p);
        start->AddRef();
        stack.push_back(start.p);
        while (!stack.empty()) {
            IRawElementProviderFragment* at = stack.back();
            stack.pop_back();
            if (name_of(at) == name) {
                for (IRawElementProviderFragment* other : stack)
                    other->Release();
                return Held<IRawElementProviderFragment>(at);
            }
            Held<IRawElementProviderFragment> child = step(at, NavigateDirection_LastChild);
            while (child) {
                child->AddRef();
                stack.push_back(child.p);
                Held<IRawElementProviderFragment> previous = step(child.p, NavigateDirection_PreviousSibling);
                std::swap(child.p, previous.p);
            }
            at->Release();
        }
        return {};
    }

    HWND window = nullptr;
    std::mutex guard;
    std::vector<Asked> asked;
    std::atomic<bool> window_takes{true};  // what the receiver answers: false as a full queue
};

TEST_F(ScreenReaderProvider, WindowAnswersWmGetObjectAndOnlyThenWantsFrames) {
    platform::stop_screen_reader_bridge();
    std::vector<Asked> woken;
    start_bridge([&](std::uint64_t key, std::uint32_t action, std::string text) {
        woken.push_back({key, action, text});
        return true;
    });
    EXPECT_FALSE(platform::screen_reader_bridge_running());
    EXPECT_NE(SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(root_object_id)), 0);
    EXPECT_TRUE(platform::screen_reader_bridge_running());
    // The window is woken once, for the frame that publishes the tree: a request of no action,
    // which asks the window's queue for nothing.
    ASSERT_EQ(woken.size(), 1u);
    EXPECT_EQ(woken[0].key, 0u);
    EXPECT_EQ(woken[0].action, 0u);
    EXPECT_EQ(woken[0].text, "");
    SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(root_object_id));
    EXPECT_EQ(woken.size(), 1u);

    // Stopped, the bridge answers no more: the window's own procedure does.
    EXPECT_TRUE(platform::stop_screen_reader_bridge());
    EXPECT_FALSE(platform::screen_reader_bridge_running());
    EXPECT_EQ(SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(root_object_id)), 0);
    EXPECT_EQ(platform::screen_reader_root_provider(), nullptr);
}

TEST_F(ScreenReaderProvider, WalksTheTreeInReadingOrderWithControlTypes) {
    publish(main_screen());
    struct Seen {
        int depth;
        std::string name;
        long control_type;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    Held<IRawElementProviderSimple> root(platform::screen_reader_root_provider());
    ASSERT_TRUE(root);
    // Depth first, by FirstChild and NextSibling; each child's Parent is the one it came from.
    auto walk = [&](auto& self, IRawElementProviderFragment* at, int depth) -> void {
        VARIANT type = property(at, 30003);
        seen.push_back({depth, name_of(at), type.lVal});
        Held<IRawElementProviderFragment> child = step(at, NavigateDirection_FirstChild);
        while (child) {
            Held<IRawElementProviderFragment> parent = step(child.p, NavigateDirection_Parent);
            EXPECT_EQ(parent.p, at) << name_of(child.p);
            self(self, child.p, depth + 1);
            Held<IRawElementProviderFragment> next = step(child.p, NavigateDirection_NextSibling);
            std::swap(child.p, next.p);
        }
    };
    Held<IRawElementProviderFragment> top = fragment_of(root.p);
    walk(walk, top.p, 0);
    const std::vector<Seen> expected = {
        {0, "Тамбрик", 50032},
        {1, "Записи", 50033},
        {2, "Новая запись", 50004},
        {2, "Добавить", 50000},
        {2, "Список записей", 50008},
        {3, "Первая", 50007},
        {4, "Удалить запись «Первая»", 50000},
        {3, "Вторая", 50007},
        {4, "Удалить запись «Вторая»", 50000},
        {1, "сохранено", 50020},
    };
    EXPECT_EQ(seen, expected);

    Held<IRawElementProviderFragment> list = find("Список записей");
    Held<IRawElementProviderFragment> last = step(list.p, NavigateDirection_LastChild);
    EXPECT_EQ(name_of(last.p), "Вторая");
    Held<IRawElementProviderFragment> before = step(last.p, NavigateDirection_PreviousSibling);
    EXPECT_EQ(name_of(before.p), "Первая");
    Held<IRawElementProviderFragment> none = step(before.p, NavigateDirection_PreviousSibling);
    EXPECT_FALSE(none);
}

TEST_F(ScreenReaderProvider, PropertiesRectanglesAndFocusOfTheInputRow) {
    publish(main_screen());
    Held<IRawElementProviderFragment> entry = find("Новая запись");
    ASSERT_TRUE(entry);
    VARIANT focus = property(entry.p, 30008);
    EXPECT_EQ(focus.vt, VT_BOOL);
    EXPECT_EQ(focus.boolVal, VARIANT_TRUE);
    VARIANT help = property(entry.p, 30013);
    EXPECT_EQ(text_of(help), "Enter добавляет запись");
    VariantClear(&help);
    VARIANT value = property(entry.p, 30045);
    EXPECT_EQ(text_of(value), "черновик");
    VariantClear(&value);
    Held<IRawElementProviderFragment> add = find("Добавить");
    VARIANT add_focus = property(add.p, 30008);
    EXPECT_EQ(add_focus.boolVal, VARIANT_FALSE);
    // AcceleratorKey: the button's shortcut as the model writes it, as Windows shows one; none
    // where the node has no shortcut, so that UI Automation gives its default.
    VARIANT shortcut = property(add.p, 30006);
    EXPECT_EQ(shortcut.vt, VT_BSTR);
    EXPECT_EQ(text_of(shortcut), "Ctrl+N");
    VariantClear(&shortcut);
    VARIANT no_shortcut = property(entry.p, 30006);
    EXPECT_EQ(no_shortcut.vt, VT_EMPTY);

    // In screen pixels: the window's client area at (100, 50).
    UiaRect box{};
    ASSERT_EQ(entry->get_BoundingRectangle(&box), S_OK);
    EXPECT_EQ(box.left, 110);
    EXPECT_EQ(box.top, 70);
    EXPECT_EQ(box.width, 290);
    EXPECT_EQ(box.height, 24);

    Held<IRawElementProviderSimple> root(platform::screen_reader_root_provider());
    IRawElementProviderFragmentRoot* fragment_root = nullptr;
    ASSERT_EQ(
        root->QueryInterface(IID_IRawElementProviderFragmentRoot, reinterpret_cast<void**>(&fragment_root)),
        S_OK);
    Held<IRawElementProviderFragmentRoot> held_root(fragment_root);
    IRawElementProviderFragment* at_point = nullptr;
    ASSERT_EQ(fragment_root->ElementProviderFromPoint(1050, 155, &at_point),
              S_OK);  // the second row's button
    Held<IRawElementProviderFragment> held_point(at_point);
    EXPECT_EQ(name_of(at_point), "Удалить запись «Вторая»");
    IRawElementProviderFragment* focused = nullptr;
    ASSERT_EQ(fragment_root->GetFocus(&focused), S_OK);
    Held<IRawElementProviderFragment> held_focused(focused);
    EXPECT_EQ(focused, entry.p);
}

TEST_F(ScreenReaderProvider, PatternsTurnIntoRequestsForTheirControlsAlone) {
    publish(main_screen());
    Held<IRawElementProviderFragment> entry = find("Новая запись");
    Held<IRawElementProviderFragment> add = find("Добавить");
    Held<IRawElementProviderFragment> row = find("Первая");
    ASSERT_TRUE(entry && add && row);
    auto pattern = [](IUnknown* object, PATTERNID id) {
        IRawElementProviderSimple* simple = nullptr;
        object->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(&simple));
        IUnknown* found = nullptr;
        EXPECT_EQ(simple->GetPatternProvider(id, &found), S_OK);
        simple->Release();
        return Held<IUnknown>(found);
    };
    // Which control offers which pattern: Invoke 10000, Value 10002, ScrollItem 10017 (where the
    // row can be scrolled to).
    EXPECT_TRUE(pattern(add.p, 10000));
    EXPECT_FALSE(pattern(add.p, 10002));
    EXPECT_FALSE(pattern(add.p, 10017));
    EXPECT_TRUE(pattern(entry.p, 10002));
    EXPECT_FALSE(pattern(entry.p, 10000));
    EXPECT_TRUE(pattern(row.p, 10017));
    EXPECT_FALSE(pattern(row.p, 10000));

    Held<IUnknown> invoke = pattern(add.p, 10000);
    IInvokeProvider* invoker = nullptr;
    ASSERT_EQ(invoke->QueryInterface(__uuidof(IInvokeProvider), reinterpret_cast<void**>(&invoker)), S_OK);
    Held<IInvokeProvider> held_invoker(invoker);
    EXPECT_EQ(invoker->Invoke(), S_OK);

    Held<IUnknown> value = pattern(entry.p, 10002);
    IValueProvider* valuer = nullptr;
    ASSERT_EQ(value->QueryInterface(__uuidof(IValueProvider), reinterpret_cast<void**>(&valuer)), S_OK);
    Held<IValueProvider> held_valuer(valuer);
    BSTR now = nullptr;
    ASSERT_EQ(valuer->get_Value(&now), S_OK);
    EXPECT_STREQ(now, L"\u0447\u0435\u0440\u043d\u043e\u0432\u0438\u043a");  // черновик
    SysFreeString(now);
    BOOL read_only = TRUE;
    EXPECT_EQ(valuer->get_IsReadOnly(&read_only), S_OK);
    EXPECT_FALSE(read_only);
    // Beyond U+FFFF, as a pair of UTF-16 units.
    EXPECT_EQ(valuer->SetValue(L"\u041f\u0440\u0438\u0432\u0435\u0442 \U0001F44D"), S_OK);
    EXPECT_EQ(entry->SetFocus(), S_OK);
    Held<IUnknown> scroll = pattern(row.p, 10017);
    EXPECT_EQ(as<IScrollItemProvider>(scroll.p)->ScrollIntoView(), S_OK);

    EXPECT_EQ(taken(), (std::vector<Asked>{{4, action_press, ""},
                                           {3, action_set_text, "Привет 👍"},
                                           {3, action_focus, ""},
                                           {6, action_scroll_into_view, ""}}));
}

// A client may call any pattern's method on any element (it needs only QueryInterface): where the
// node does not offer the action, the call fails and nothing is asked of the window.
TEST_F(ScreenReaderProvider, AMethodTheNodeDoesNotOfferFailsAndAsksNothing) {
    AccessTree tree = main_screen();
    tree.nodes[7].actions = 0;  // the second row: a row the list cannot scroll to
    publish(tree);
    struct Case {
        const char* element;
        const char* method;
        HRESULT expected;
    };
    const Case cases[] = {
        {"Список записей", "SetFocus", invalid_operation},  // a list, which takes no focus
        {"сохранено", "SetFocus", invalid_operation},       // a label
        {"Вторая", "ScrollIntoView", invalid_operation},
        {"Добавить", "ScrollIntoView", invalid_operation},
        {"Первая", "Invoke", not_supported},
        {"Первая", "Toggle", not_supported},
        {"Добавить", "SetValue", invalid_operation},
        {"Тамбрик", "Invoke", not_supported},  // the root, the frame
        {"Тамбрик", "SetFocus", invalid_operation},
    };
    for (const Case& c : cases) {
        Held<IRawElementProviderFragment> element = find(c.element);
        ASSERT_TRUE(element) << c.element;
        const std::string method = c.method;
        HRESULT got = S_OK;
        if (method == "SetFocus")
            got = element->SetFocus();
        else if (method == "ScrollIntoView")
            got = as<IScrollItemProvider>(element.p)->ScrollIntoView();
        else if (method == "Invoke")
            got = as<IInvokeProvider>(element.p)->Invoke();
        else if (method == "Toggle")
            got = as<IToggleProvider>(element.p)->Toggle();
        else if (method == "SetValue")
            got = as<IValueProvider>(element.p)->SetValue(L"x");
        EXPECT_EQ(got, c.expected) << c.element << " " << method;
    }
    EXPECT_TRUE(taken().empty());
}

// The text is checked as it comes in: what the window could not take as it stands is refused
// whole and queues nothing; what it can take arrives byte for byte, never mended.
TEST_F(ScreenReaderProvider, SetValueTakesExactlyTheTextsTheWindowCanHold) {
    publish(main_screen());
    Held<IRawElementProviderFragment> entry = find("Новая запись");
    ASSERT_TRUE(entry);
    Held<IValueProvider> value = as<IValueProvider>(entry.p);
    const std::size_t most = max_client_text_bytes;
    struct Case {
        const char* what;
        std::wstring text;
        HRESULT expected;
        std::string arrives;  // when taken
    };
    const Case cases[] = {
        {"a lone high surrogate at the end", L"\u0430\xD83D", E_INVALIDARG, {}},
        {"a high surrogate before a letter", L"\xD83D\u0430", E_INVALIDARG, {}},
        {"a lone low surrogate", L"\xDC4D", E_INVALIDARG, {}},
        {"a pair the wrong way round", L"\xDC4D\xD83D", E_INVALIDARG, {}},
        {"10 MB of Cyrillic", std::wstring(5'000'000, L'\u044f'), E_INVALIDARG, {}},
        {"one byte beyond the longest", std::wstring(most + 1, L'a'), E_INVALIDARG, {}},
        {"two bytes beyond it, in half as many units",
         std::wstring(most / 2 + 1, L'\u044f'),
         E_INVALIDARG,
         {}},
        {"the longest, in ASCII", std::wstring(most, L'a'), S_OK, std::string(most, 'a')},
        {"the longest, in Cyrillic", std::wstring(most / 2, L'\u044f'), S_OK,
         [&] {
             std::string text;
             for (std::size_t i = 0; i < most / 2; ++i)
                 text += "я";
             return text;
         }()},
        {"a pair beyond U+FFFF", L"\U0001F44D", S_OK, "👍"},
        {"a U+FFFD the client sent", L"\uFFFD", S_OK, "\xEF\xBF\xBD"},
        {"nothing: the field emptied", L"", S_OK, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(value->SetValue(c.text.c_str()), c.expected) << c.what;
        const std::vector<Asked> expected =
            c.expected == S_OK ? std::vector<Asked>{{3, action_set_text, c.arrives}} : std::vector<Asked>{};
        EXPECT_EQ(taken(), expected) << c.what;
    }
    EXPECT_EQ(value->SetValue(nullptr), E_INVALIDARG);
    EXPECT_TRUE(taken().empty());
}

// A request the window refuses (its queue full) is a failure for the client, not a silent S_OK.
TEST_F(ScreenReaderProvider, ARequestTheWindowRefusesFailsTheCall) {
    publish(main_screen());
    Held<IRawElementProviderFragment> entry = find("Новая запись");
    Held<IRawElementProviderFragment> add = find("Добавить");
    Held<IRawElementProviderFragment> row = find("Первая");
    ASSERT_TRUE(entry && add && row);
    window_takes = false;
    EXPECT_EQ(as<IInvokeProvider>(add.p)->Invoke(), invalid_operation);
    EXPECT_EQ(as<IValueProvider>(entry.p)->SetValue(L"\u0430"), invalid_operation);
    EXPECT_EQ(entry->SetFocus(), invalid_operation);
    EXPECT_EQ(as<IScrollItemProvider>(row.p)->ScrollIntoView(), invalid_operation);
    EXPECT_EQ(taken().size(), 4u);  // each was put to the window
    window_takes = true;
    EXPECT_EQ(as<IInvokeProvider>(add.p)->Invoke(), S_OK);
}

TEST_F(ScreenReaderProvider, ObjectsAreKeptAcrossFramesAndAGoneOneRefuses) {
    publish(main_screen());
    Held<IRawElementProviderFragment> add = find("Добавить");
    Held<IRawElementProviderFragment> row = find("Вторая");
    Held<IRawElementProviderFragment> remove = find("Удалить запись «Вторая»");
    Held<IRawElementProviderFragment> status = find("сохранено");
    ASSERT_TRUE(add && row && remove && status);
    SAFEARRAY* add_id = nullptr;
    SAFEARRAY* row_id = nullptr;
    ASSERT_EQ(add->GetRuntimeId(&add_id), S_OK);
    ASSERT_EQ(row->GetRuntimeId(&row_id), S_OK);
    auto parts = [](SAFEARRAY* id) {
        std::vector<int> result(id->rgsabound[0].cElements);
        for (LONG i = 0; i < static_cast<LONG>(result.size()); ++i)
            SafeArrayGetElement(id, &i, &result[static_cast<std::size_t>(i)]);
        SafeArrayDestroy(id);
        return result;
    };
    const std::vector<int> add_parts = parts(add_id);
    EXPECT_EQ(add_parts.front(), 3);  // UiaAppendRuntimeId: the window's own id goes before it
    EXPECT_NE(add_parts, parts(row_id));

    // The second record deleted; the first renamed.
    AccessTree next = main_screen();
    next.nodes.resize(7);
    next.nodes.push_back(main_screen().nodes.back());
    next.nodes[5].name = "Первая, правленая";
    publish(next);

    Held<IRawElementProviderFragment> add_again = find("Добавить");
    EXPECT_EQ(add_again.p, add.p);
    // Known by its key wherever it stands: the status line moved up two places.
    Held<IRawElementProviderFragment> status_again = find("сохранено");
    EXPECT_EQ(status_again.p, status.p);
    SAFEARRAY* again_id = nullptr;
    ASSERT_EQ(add->GetRuntimeId(&again_id), S_OK);
    EXPECT_EQ(parts(again_id), add_parts);
    EXPECT_TRUE(find("Первая, правленая"));

    VARIANT gone = property(row.p, 30005, element_not_available);
    EXPECT_EQ(gone.vt, VT_EMPTY);
    IRawElementProviderFragment* parent = nullptr;
    EXPECT_EQ(row->Navigate(NavigateDirection_Parent, &parent), element_not_available);
    IRawElementProviderSimple* simple = nullptr;
    remove->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(&simple));
    IUnknown* found = nullptr;
    EXPECT_EQ(simple->GetPatternProvider(10000, &found), element_not_available);
    simple->Release();
    EXPECT_EQ(remove->SetFocus(), element_not_available);
    EXPECT_TRUE(taken().empty());
}

// Each change raises its events on the right object, in the order the changes are told: rows
// that came or went (on the list, with the gone row's runtime id), the focus, a field's text, a
// name a client has seen, the status line's new words (a live region change where the system has
// no notification). Nothing while no client listens, though a gone node's object is let go.
TEST_F(ScreenReaderProvider, RaisesTheEventsOfWhatChanged) {
    // Asked first: the DLL's functions are looked up then, and replaced after.
    Held<IRawElementProviderSimple> root(platform::screen_reader_root_provider());
    ASSERT_TRUE(root);
    RaisesHeard raises;
    publish(main_screen());
    EXPECT_EQ(take_heard(),
              (std::vector<Heard>{{"Первая", "child added"},
                                  {"Вторая", "child added"},
                                  {"Новая запись", "event 20005"},
                                  {"сохранено", "notification 4 3 сохранено (tambrik-notice)"}}));

    Held<IRawElementProviderFragment> row = find("Вторая");
    ASSERT_TRUE(row);
    SAFEARRAY* id = nullptr;
    ASSERT_EQ(row->GetRuntimeId(&id), S_OK);
    std::string row_id;
    for (LONG i = 0; i < static_cast<LONG>(id->rgsabound[0].cElements); ++i) {
        int part = 0;
        SafeArrayGetElement(id, &i, &part);
        row_id += " " + std::to_string(part);
    }
    SafeArrayDestroy(id);

    // The second record deleted, the first renamed, the focus on "Добавить", the field's text
    // changed, and the status line says something new.
    AccessTree next = main_screen();
    next.nodes[2].value = "черновик 2";
    next.nodes[2].states &= ~state_focused;
    next.nodes[3].states |= state_focused;
    next.nodes[5].name = "Первая, правленая";
    next.nodes[9].name = "Запись удалена";
    next.nodes.erase(next.nodes.begin() + 7, next.nodes.begin() + 9);
    publish(next);
    EXPECT_EQ(take_heard(),
              (std::vector<Heard>{{"Список записей", "child removed" + row_id},
                                  {"Добавить", "event 20005"},
                                  {"Новая запись", "property 30045: черновик -> черновик 2"},
                                  {"Первая, правленая", "property 30005: Первая -> Первая, правленая"},
                                  {"Запись удалена", "property 30005: сохранено -> Запись удалена"},
                                  {"Запись удалена", "notification 4 3 Запись удалена (tambrik-notice)"}}));

    // An error interrupts: said at once, and assertive to a client that reads the live setting.
    next.nodes.back().name = "Не удалось сохранить";
    next.nodes.back().urgent = true;
    publish(next);
    EXPECT_EQ(take_heard(),
              (std::vector<Heard>{
                  {"Не удалось сохранить", "property 30005: Запись удалена -> Не удалось сохранить"},
                  {"Не удалось сохранить", "notification 4 0 Не удалось сохранить (tambrik-error)"}}));
    Held<IRawElementProviderFragment> error = find("Не удалось сохранить");
    ASSERT_TRUE(error);
    VARIANT live = property(error.p, 30135);
    EXPECT_EQ(live.vt, VT_I4);
    EXPECT_EQ(live.lVal, 2);
    next.nodes.back().urgent = false;

    platform::uia::api.raise_notification = nullptr;  // Wine; Windows before 10 1709
    next.nodes.back().name = "Сохранено";
    publish(next);
    EXPECT_EQ(take_heard(),
              (std::vector<Heard>{{"Сохранено", "property 30005: Не удалось сохранить -> Сохранено"},
                                  {"Сохранено", "event 20024"}}));

    Held<IRawElementProviderFragment> first = find("Первая, правленая");
    ASSERT_TRUE(first);
    clients_listen = false;
    AccessTree no_rows = main_screen();
    no_rows.nodes.erase(no_rows.nodes.begin() + 5, no_rows.nodes.begin() + 9);
    no_rows.nodes.back().name = "Удалено записей: 2";
    publish(no_rows);
    EXPECT_TRUE(take_heard().empty());
    VARIANT gone = property(first.p, 30005, element_not_available);
    EXPECT_EQ(gone.vt, VT_EMPTY);
}

// Whatever a client passes, the answer is an error or an empty value: nothing is handed out, and
// nothing crashes.
TEST_F(ScreenReaderProvider, HostileArgumentsGetAnErrorOrNothing) {
    publish(main_screen());
    Held<IRawElementProviderSimple> root(platform::screen_reader_root_provider());
    ASSERT_TRUE(root);
    Held<IRawElementProviderFragmentRoot> top = as<IRawElementProviderFragmentRoot>(root.p);
    Held<IRawElementProviderFragment> entry = find("Новая запись");
    Held<IRawElementProviderFragment> gone = find("Вторая");  // its record deleted below
    ASSERT_TRUE(entry && gone);
    AccessTree next = main_screen();
    next.nodes.resize(7);
    publish(next);
    Held<IRawElementProviderSimple> entry_simple = as<IRawElementProviderSimple>(entry.p);
    Held<IRawElementProviderSimple> gone_simple = as<IRawElementProviderSimple>(gone.p);

    struct Answer {
        HRESULT result;
        bool nothing_handed;
    };
    // Each call returns what it answered, and whether its out-parameter was left empty.
    const auto fragment = [](IRawElementProviderFragment* found) {
        if (found != nullptr)
            found->Release();
        return found == nullptr;
    };
    const auto navigate = [&](IRawElementProviderFragment* from, int direction) {
        IRawElementProviderFragment* found = nullptr;
        const HRESULT result = from->Navigate(static_cast<NavigateDirection>(direction), &found);
        return Answer{result, fragment(found)};
    };
    const auto at_point = [&](double x, double y) {
        IRawElementProviderFragment* found = nullptr;
        const HRESULT result = top->ElementProviderFromPoint(x, y, &found);
        return Answer{result, fragment(found)};
    };
    const auto property_of = [](IRawElementProviderSimple* simple, PROPERTYID id) {
        VARIANT v;
        v.vt = VT_I4;  // what a careless client leaves in it
        const HRESULT result = simple->GetPropertyValue(id, &v);
        const bool empty = v.vt == VT_EMPTY;
        VariantClear(&v);
        return Answer{result, empty};
    };
    const auto pattern_of = [](IRawElementProviderSimple* simple, PATTERNID id) {
        IUnknown* found = nullptr;
        const HRESULT result = simple->GetPatternProvider(id, &found);
        if (found != nullptr)
            found->Release();
        return Answer{result, found == nullptr};
    };
    const auto interface_of = [](IUnknown* object, const IID& iid) {
        void* found = nullptr;
        const HRESULT result = object->QueryInterface(iid, &found);
        if (found != nullptr)
            static_cast<IUnknown*>(found)->Release();
        return Answer{result, found == nullptr};
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr IID unknown_iid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
        const char* what;
        std::function<Answer()> call;
        HRESULT expected;
    };
    const Case cases[] = {
        // Out-pointers that are null.
        {"QueryInterface",
         [&] {
             return Answer{entry->QueryInterface(IID_IUnknown, nullptr), true};
         },
         E_POINTER},
        {"get_ProviderOptions",
         [&] {
             return Answer{entry_simple->get_ProviderOptions(nullptr), true};
         },
         E_POINTER},
        {"GetPatternProvider",
         [&] {
             return Answer{entry_simple->GetPatternProvider(10002, nullptr), true};
         },
         E_POINTER},
        {"GetPropertyValue",
         [&] {
             return Answer{entry_simple->GetPropertyValue(30005, nullptr), true};
         },
         E_POINTER},
        {"get_HostRawElementProvider",
         [&] {
             return Answer{root->get_HostRawElementProvider(nullptr), true};
         },
         E_POINTER},
        {"Navigate",
         [&] {
             return Answer{entry->Navigate(NavigateDirection_Parent, nullptr), true};
         },
         E_POINTER},
        {"GetRuntimeId",
         [&] {
             return Answer{entry->GetRuntimeId(nullptr), true};
         },
         E_POINTER},
        {"get_BoundingRectangle",
         [&] {
             return Answer{entry->get_BoundingRectangle(nullptr), true};
         },
         E_POINTER},
        {"GetEmbeddedFragmentRoots",
         [&] {
             return Answer{entry->GetEmbeddedFragmentRoots(nullptr), true};
         },
         E_POINTER},
        {"get_FragmentRoot",
         [&] {
             return Answer{entry->get_FragmentRoot(nullptr), true};
         },
         E_POINTER},
        {"ElementProviderFromPoint",
         [&] {
             return Answer{top->ElementProviderFromPoint(110, 70, nullptr), true};
         },
         E_POINTER},
        {"GetFocus",
         [&] {
             return Answer{top->GetFocus(nullptr), true};
         },
         E_POINTER},
        {"get_Value",
         [&] {
             return Answer{as<IValueProvider>(entry.p)->get_Value(nullptr), true};
         },
         E_POINTER},
        {"get_IsReadOnly",
         [&] {
             return Answer{as<IValueProvider>(entry.p)->get_IsReadOnly(nullptr), true};
         },
         E_POINTER},
        {"get_ToggleState",
         [&] {
             return Answer{as<IToggleProvider>(entry.p)->get_ToggleState(nullptr), true};
         },
         E_POINTER},
        // Identifiers and directions nobody defined.
        {"property 0", [&] { return property_of(entry_simple.p, 0); }, S_OK},
        {"property -1", [&] { return property_of(entry_simple.p, -1); }, S_OK},
        {"property 99999", [&] { return property_of(entry_simple.p, 99999); }, S_OK},
        {"pattern 0", [&] { return pattern_of(entry_simple.p, 0); }, S_OK},
        {"pattern -1", [&] { return pattern_of(entry_simple.p, -1); }, S_OK},
        {"pattern 99999", [&] { return pattern_of(entry_simple.p, 99999); }, S_OK},
        {"an interface nobody made", [&] { return interface_of(entry.p, unknown_iid); }, E_NOINTERFACE},
        {"the fragment root's interface off the root",
         [&] { return interface_of(entry.p, IID_IRawElementProviderFragmentRoot); }, E_NOINTERFACE},
        {"direction 99", [&] { return navigate(entry.p, 99); }, S_OK},
        {"direction -1", [&] { return navigate(entry.p, -1); }, S_OK},
        {"the root's parent", [&] { return navigate(fragment_of(root.p).p, NavigateDirection_Parent); },
         S_OK},
        // Points that are no place on any screen.
        {"point NaN", [&] { return at_point(nan, nan); }, S_OK},
        {"point NaN, 70", [&] { return at_point(nan, 70); }, S_OK},
        {"point inf", [&] { return at_point(inf, inf); }, S_OK},
        {"point -inf", [&] { return at_point(-inf, -inf); }, S_OK},
        {"point 1e308", [&] { return at_point(1e308, 1e308); }, S_OK},
        {"point -1e308", [&] { return at_point(-1e308, -1e308); }, S_OK},
        {"point left of the window", [&] { return at_point(99, 70); }, S_OK},
        // An element that left the tree.
        {"gone: property", [&] { return property_of(gone_simple.p, 30005); }, element_not_available},
        {"gone: pattern", [&] { return pattern_of(gone_simple.p, 10017); }, element_not_available},
        {"gone: navigate", [&] { return navigate(gone.p, NavigateDirection_NextSibling); },
         element_not_available},
        {"gone: runtime id",
         [&] {
             SAFEARRAY* id = nullptr;
             const HRESULT result = gone->GetRuntimeId(&id);
             const bool empty = id == nullptr;
             if (id != nullptr)
                 SafeArrayDestroy(id);
             return Answer{result, empty};
         },
         element_not_available},
        {"gone: rectangle",
         [&] {
             UiaRect box{1, 1, 1, 1};
             const HRESULT result = gone->get_BoundingRectangle(&box);
             return Answer{result, box.left == 0 && box.top == 0 && box.width == 0 && box.height == 0};
         },
         element_not_available},
        {"gone: fragment root",
         [&] {
             IRawElementProviderFragmentRoot* found = nullptr;
             const HRESULT result = gone->get_FragmentRoot(&found);
             if (found != nullptr)
                 found->Release();
             return Answer{result, found == nullptr};
         },
         element_not_available},
        {"gone: value",
         [&] {
             BSTR text = nullptr;
             const HRESULT result = as<IValueProvider>(gone.p)->get_Value(&text);
             const bool empty = text == nullptr;
             SysFreeString(text);
             return Answer{result, empty};
         },
         element_not_available},
        {"gone: SetValue",
         [&] {
             return Answer{as<IValueProvider>(gone.p)->SetValue(L"x"), true};
         },
         element_not_available},
        {"gone: ScrollIntoView",
         [&] {
             return Answer{as<IScrollItemProvider>(gone.p)->ScrollIntoView(), true};
         },
         element_not_available},
        {"gone: Invoke",
         [&] {
             return Answer{as<IInvokeProvider>(gone.p)->Invoke(), true};
         },
         element_not_available},
    };
    for (const Case& c : cases) {
        const Answer answer = c.call();
        EXPECT_EQ(answer.result, c.expected) << c.what;
        EXPECT_TRUE(answer.nothing_handed) << c.what;
    }
    EXPECT_TRUE(taken().empty());
}

// A client's call held up in the window's receiver: the stop waits for it a bounded time, then
// says that it did not end, so that the program ends without destroying what the call still uses.
TEST_F(ScreenReaderProvider, AStopIsNotHeldByAClientCallThatHangs) {
    platform::stop_screen_reader_bridge();
    auto entered = std::make_shared<Gate>();
    Gate let_go;
    start_bridge([entered, door = let_go.door()](std::uint64_t, std::uint32_t, std::string) {
        entered->open();
        door.wait();
        return true;
    });
    publish(main_screen());
    Held<IRawElementProviderFragment> add = find("Добавить");
    ASSERT_TRUE(add);
    Held<IInvokeProvider> invoker = as<IInvokeProvider>(add.p);
    auto call = std::async(std::launch::async, [&] { return invoker->Invoke(); });
    const bool in_the_window = entered->reached();

    auto stop = std::async(std::launch::async, [] { return platform::stop_screen_reader_bridge(); });
    const bool stopped_in_time = stop.wait_for(hung) == std::future_status::ready;
    let_go.open();
    ASSERT_TRUE(in_the_window);
    ASSERT_TRUE(stopped_in_time) << "the stop waited for the client's call";
    EXPECT_FALSE(stop.get());
    EXPECT_EQ(call.get(), S_OK);  // the call comes back, into objects still there
    EXPECT_EQ(invoker->Invoke(), element_not_available);
}

// A raise held up by a client keeps the apartment's thread: the stop does not wait for it beyond
// its bound and says so. The thread, let go later, finishes what it was given with everything it
// uses still there; a bridge started meanwhile has a thread of its own that ends at its stop.
TEST_F(ScreenReaderProvider, AStopIsNotHeldByARaiseThatHangs) {
    publish(main_screen());
    Held<IRawElementProviderSimple> root(platform::screen_reader_root_provider());
    ASSERT_TRUE(root);
    auto entered = std::make_shared<Gate>();
    auto finished_after = std::make_shared<Gate>();
    Gate let_go;
    ASSERT_TRUE(platform::run_where_screen_reader_events_are_raised([entered, door = let_go.door()] {
        entered->open();
        door.wait();
    }));
    ASSERT_TRUE(
        platform::run_where_screen_reader_events_are_raised([finished_after] { finished_after->open(); }));
    ASSERT_TRUE(entered->reached());

    auto stop = std::async(std::launch::async, [] { return platform::stop_screen_reader_bridge(); });
    const bool stopped_in_time = stop.wait_for(hung) == std::future_status::ready;
    if (!stopped_in_time)
        let_go.open();
    ASSERT_TRUE(stopped_in_time) << "the stop waited for the held-up raise";
    EXPECT_FALSE(stop.get());
    EXPECT_FALSE(platform::run_where_screen_reader_events_are_raised([] {}));

    start_bridge([](std::uint64_t, std::uint32_t, std::string) { return true; });
    publish(main_screen());
    Held<IRawElementProviderSimple> again(platform::screen_reader_root_provider());
    ASSERT_TRUE(again);
    EXPECT_TRUE(platform::run_where_screen_reader_events_are_raised([] {}));
    EXPECT_TRUE(platform::stop_screen_reader_bridge());

    let_go.open();
    EXPECT_TRUE(finished_after->reached());
}

}  // namespace
