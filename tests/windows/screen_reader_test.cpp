// The UI Automation provider's objects called as UI Automation calls them, in this process: the
// tree walked, the properties and rectangles read, the patterns' methods turned into requests,
// objects kept across frames and a gone one refusing, the window answering WM_GETOBJECT.

#include <mutex>
#include <string>
#include <vector>

#include "access_model.h"
#include "platform/screen_reader.h"
#include "platform/screen_reader_uia.h"
#include "support.h"

namespace {

constexpr HRESULT element_not_available = static_cast<HRESULT>(0x80040201);
constexpr LONG root_object_id = -25;

struct Asked {
    std::uint64_t key;
    std::uint32_t action;
    std::string text;
    bool operator==(const Asked&) const = default;
};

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
    tree.nodes.push_back(add);
    tree.nodes.push_back(node(5, 1, Role::list, "Список записей", {10, 60}, {990, 500}));
    tree.nodes.push_back(node(6, 4, Role::list_item, "Первая", {10, 60}, {990, 90}));
    AccessNode remove_first = node(7, 5, Role::push_button, "Удалить запись «Первая»", {900, 60}, {990, 90});
    remove_first.actions = action_press | action_focus;
    tree.nodes.push_back(remove_first);
    tree.nodes.push_back(node(8, 4, Role::list_item, "Вторая", {10, 90}, {990, 120}));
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
    const int length = static_cast<int>(SysStringLen(v.bstrVal));
    const int size = WideCharToMultiByte(CP_UTF8, 0, v.bstrVal, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, v.bstrVal, length, result.data(), size, nullptr, nullptr);
    return result;
}

class ScreenReaderProvider : public ::testing::Test {
  protected:
    void SetUp() override {
        window =
            CreateWindowExW(0, L"STATIC", L"\u0422\u0430\u043c\u0431\u0440\u0438\u043a", WS_OVERLAPPEDWINDOW,
                            0, 0, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // tools/windows/test.sh runs the tests with an X server of their own.
        if (window == nullptr && running_under_wine())
            GTEST_SKIP() << "Wine opens no window without a display";
        ASSERT_NE(window, nullptr);
        platform::start_screen_reader_bridge(
            "Тамбрик", [this](std::uint64_t key, std::uint32_t action, std::string text) {
                const std::lock_guard lock(guard);
                asked.push_back({key, action, std::move(text)});
            });
    }
    void TearDown() override {
        platform::stop_screen_reader_bridge();
        if (window != nullptr)
            DestroyWindow(window);
    }

    void publish(AccessTree tree, std::vector<AccessEvent> events = {}) {
        platform::publish_to_screen_readers({std::move(tree), std::move(events), AccessPoint{100, 50}});
    }
    std::vector<Asked> taken() {
        const std::lock_guard lock(guard);
        std::vector<Asked> result;
        result.swap(asked);
        return result;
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
};

TEST_F(ScreenReaderProvider, WindowAnswersWmGetObjectAndOnlyThenWantsFrames) {
    EXPECT_FALSE(platform::screen_reader_bridge_running());
    EXPECT_NE(SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(root_object_id)), 0);
    EXPECT_TRUE(platform::screen_reader_bridge_running());
    // The window is woken for the frame that publishes the tree.
    EXPECT_EQ(taken(), (std::vector<Asked>{{0, 0, ""}}));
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
    // Which control offers which pattern: Invoke 10000, Value 10002, ScrollItem 10017.
    EXPECT_TRUE(pattern(add.p, 10000));
    EXPECT_FALSE(pattern(add.p, 10002));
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

    EXPECT_EQ(taken(), (std::vector<Asked>{
                           {4, action_press, ""}, {3, action_set_text, "Привет 👍"}, {3, action_focus, ""}}));
}

TEST_F(ScreenReaderProvider, ObjectsAreKeptAcrossFramesAndAGoneOneRefuses) {
    publish(main_screen());
    Held<IRawElementProviderFragment> add = find("Добавить");
    Held<IRawElementProviderFragment> row = find("Вторая");
    Held<IRawElementProviderFragment> remove = find("Удалить запись «Вторая»");
    ASSERT_TRUE(add && row && remove);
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
    publish(next, {{AccessEventKind::removed, 8, "Вторая"}});

    Held<IRawElementProviderFragment> add_again = find("Добавить");
    EXPECT_EQ(add_again.p, add.p);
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

}  // namespace
