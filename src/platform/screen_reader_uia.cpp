// The screen readers' bridge on Windows (screen_reader.h): a UI Automation provider for the main
// window. It wraps the window's procedure to answer WM_GETOBJECT, takes the trees the window hands
// over, and keeps the apartment's thread, which puts each new tree in and raises its events.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/screen_reader.h"
#include "platform/screen_reader_uia.h"
#include "platform/screen_reader_uia_api.h"
#include "platform/screen_reader_uia_element.h"
#include "platform/screen_reader_uia_events.h"
#include "platform/screen_reader_uia_wine.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

using namespace uia;

std::atomic<bool> running{false};
WNDPROC previous_procedure = nullptr;  // the window's own, set and read on the window's thread

// How long the stop waits for a request in the window's hands and for the apartment's thread: a
// client that hangs must not hold up the exit, and the data is saved by then.
constexpr std::chrono::milliseconds stop_wait{1500};

// The trees the window's thread hands over, under their own lock, which it never holds while it
// waits on anything else: a client's call must not hold up a frame.
struct HandOver {
    std::mutex lock;
    std::shared_ptr<const AccessTree> tree;  // the last one handed over, for the comparison
    AccessPoint origin;
    bool waiting = false;          // newer than the served one, and a take is queued for it
    std::uint64_t generation = 0;  // one a bridge's run: a take queued before a stop does nothing
};
HandOver* handed = nullptr;  // kept for the process's life, as a held-up take may read it late

// The thread that keeps the process's multithreaded COM apartment, in which UI Automation calls
// the objects from its own threads. It also puts each new tree in, raises the events and lets go
// of gone objects: a raise may wait on a client that is itself waiting for the window (a
// WM_GETOBJECT it sent), so the window's thread never makes one. A raise may also wait on a client
// for good: a thread that does not end at the stop keeps this state, never freed, until the
// process ends.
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

void serve_apartment(Apartment* a) {
    const HRESULT status = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(status) && under_wine())
        hold_wine_registrations();
    std::unique_lock lock(a->guard);
    a->ready = true;
    a->changed.notify_all();
    for (;;) {
        a->changed.wait(lock, [&] { return a->stop || !a->work.empty(); });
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
}

void start_apartment() {
    auto* a = new Apartment;
    try {
        a->thread = std::thread(serve_apartment, a);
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
    const std::lock_guard lock(apartment->guard);
    apartment->work.push_back(std::move(job));
    apartment->changed.notify_all();
}

// On the apartment's thread: the newest tree handed over becomes the served one, and what changed
// from the one before is raised once the guard is let go.
void take_handed_tree(std::uint64_t generation) {
    // Asked outside the guard: it is UI Automation's call, and may take its time.
    const bool listening = api.clients_are_listening == nullptr || api.clients_are_listening();
    std::shared_ptr<const AccessTree> before;
    std::optional<RaisedChanges> changes;
    {
        const std::lock_guard lock(served->guard);
        {
            const std::lock_guard hand_lock(handed->lock);
            if (handed->generation != generation || !handed->waiting)
                return;
            handed->waiting = false;
            before = std::exchange(served->tree, handed->tree);
            served->origin = handed->origin;
        }
        served->index.clear();
        for (std::size_t i = 0; i < served->tree->nodes.size(); ++i)
            served->index.emplace(served->tree->nodes[i].key, static_cast<int>(i));
        changes.emplace(*before, listening);
        diff_access_trees(*before, *served->tree, *changes);
    }
    changes->raise_and_let_go();
}

// uiautomationcore.dll and the apartment, taken when the first client asks: a start where nobody
// reads the window pays for neither. On the window's thread (or the test's).
bool ready_for_clients() {
    if (!load_uia_api())
        return false;
    if (apartment == nullptr)
        start_apartment();
    return apartment != nullptr;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_GETOBJECT && static_cast<LONG>(lparam) == root_object_id && running &&
        ready_for_clients()) {
        // The tree is built only once somebody asks: the first question wakes the window, whose
        // next frame publishes it.
        if (!served->asked.exchange(true))
            static_cast<void>(hand_to_window(0, 0, {}));
        return api.return_raw_element_provider(window, wparam, lparam, served->root);
    }
    // UI Automation lets go of what it was handed for a window being destroyed.
    if (message == WM_DESTROY && api.return_raw_element_provider != nullptr)
        api.return_raw_element_provider(window, 0, 0, nullptr);
    return CallWindowProcW(previous_procedure, window, message, wparam, lparam);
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

}  // namespace

namespace uia {

HRESULT hand_to_window(std::uint64_t key, std::uint32_t action, std::string text) {
    ScreenReaderRequest on_request;
    {
        const std::lock_guard lock(served->guard);
        if (!served->on_request)
            return element_not_available;
        on_request = served->on_request;
        ++served->requests_in_flight;
    }
    // Outside the guard, so that the window's receiver may take its own locks.
    const bool taken = on_request(key, action, std::move(text));
    {
        const std::lock_guard lock(served->guard);
        if (--served->requests_in_flight == 0)
            served->requests_ended.notify_all();
    }
    return taken ? S_OK : invalid_operation;
}

}  // namespace uia

void start_screen_reader_bridge(std::string_view app_name, ScreenReaderRequest on_request) {
    if (running)
        return;
    FindWindow find{GetCurrentProcessId(), utf8_to_utf16(app_name), nullptr};
    EnumWindows(look_at_window, reinterpret_cast<LPARAM>(&find));
    if (find.found == nullptr)
        return;
    if (served == nullptr) {
        served = new Served;
        served->root = new Element;
        served->root->is_root = true;
        handed = new HandOver;
    }
    {
        const std::lock_guard lock(served->guard);
        served->on_request = std::move(on_request);
        served->window = find.found;
        served->root->gone = false;
    }
    previous_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(find.found, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(window_procedure)));
    running = true;
}

bool screen_reader_bridge_running() {
    return running && served->asked;
}

void publish_to_screen_readers(const AccessTree& tree, AccessPoint window_origin) {
    // No tree is taken before a client asked, and so none while there is no apartment.
    if (!running || !served->asked || apartment == nullptr)
        return;
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(handed->lock);
        const bool same_tree = handed->tree != nullptr && handed->tree->nodes == tree.nodes;
        if (same_tree && handed->origin == window_origin)
            return;
        if (!same_tree)
            handed->tree = std::make_shared<const AccessTree>(tree);
        handed->origin = window_origin;
        if (handed->waiting)
            return;  // the take queued already takes this one: only the newest is kept
        handed->waiting = true;
        generation = handed->generation;
    }
    run_on_apartment([generation] { take_handed_tree(generation); });
}

bool offer_key_to_screen_readers(const ScreenReaderKey& /*key*/) {
    return false;  // Windows' screen readers hook the keyboard themselves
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
        std::unique_lock lock(served->guard);
        {
            const std::lock_guard hand_lock(handed->lock);
            ++handed->generation;
            handed->tree = nullptr;
            handed->waiting = false;
        }
        window = served->window;
        served->window = nullptr;
        served->on_request = nullptr;  // no request starts from now on
        served->tree = std::make_shared<const AccessTree>();
        served->index.clear();
        for (auto& [key, element] : served->elements) {
            element->gone = true;
            dropped.push_back(element);
        }
        served->elements.clear();
        served->root->gone = true;
        // A request already in the window's receiver may use what the window lets go after this.
        requests_ended =
            served->requests_ended.wait_until(lock, deadline, [] { return served->requests_in_flight == 0; });
    }
    // The window is usually gone by now; where it is not, it gets its own procedure back.
    if (IsWindow(window)) {
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == window_procedure)
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_procedure));
        if (api.return_raw_element_provider != nullptr)
            api.return_raw_element_provider(window, 0, 0, nullptr);
    }
    for (Element* element : dropped)
        element->Release();
    served->asked = false;
    const bool apartment_ended = stop_apartment(deadline);
    return requests_ended && apartment_ended;
}

// --- For the tests -------------------------------------------------------------------------------

IRawElementProviderSimple* screen_reader_root_provider() {
    if (!running || !ready_for_clients())
        return nullptr;
    served->asked = true;
    served->root->AddRef();
    return static_cast<IRawElementProviderSimple*>(served->root);
}

bool run_where_screen_reader_events_are_raised(std::function<void()> job) {
    if (apartment == nullptr)
        return false;
    run_on_apartment(std::move(job));
    return true;
}

}  // namespace platform
