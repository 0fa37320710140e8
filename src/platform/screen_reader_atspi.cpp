// The screen readers' bridge on Linux: AT-SPI2 through ATK and atk-bridge, on a thread of its own
// that runs GLib's default main loop, on which atk-bridge serves the accessibility bus. Here: that
// thread, its start and stop, the watch on the bus, the hand-over of the window's trees and the
// gate through which clients' requests reach the window. The window's thread only hands trees over
// (a mutex and an idle source) and never waits on the bus. The objects clients call are in
// screen_reader_atspi_objects.cpp, a new tree applied to them in screen_reader_atspi_mirror.cpp.

#include <atk-bridge.h>
#include <atk/atk.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/screen_reader.h"
#include "platform/screen_reader_atspi_keyboard.h"
#include "platform/screen_reader_atspi_mirror.h"
#include "platform/screen_reader_atspi_objects.h"

namespace platform {

namespace {

// The bridge's state: `mirror`, `loop`, `bus` and `taken` are touched by the bridge's thread
// alone.
struct Bridge {
    std::string app_name;
    ScreenReaderRequest on_request;
    GMainLoop* loop = nullptr;
    DBusConnection* bus = nullptr;  // the accessibility bus, atk-bridge's connection
    atspi::Mirror mirror;
    AccessTree taken;  // the tree handed over, as the bridge's thread copied it

    // The last tree the window's thread handed over, compared with each new one, and whether the
    // bridge has yet to take it (or only a new origin).
    std::mutex handover;
    AccessTree handed;
    AccessPoint handed_origin;
    bool tree_waiting = false;
    bool waiting = false;  // an idle source is on its way to take what waits
    bool stopping = false;
    bool serving = true;  // false once the loop has ended: trees are no longer taken
    bool finished = false;
    std::condition_variable finished_changed;

    // The client that began to listen last is told where the user is once the clients are quiet.
    guint tell_again_source = 0;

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

// Takes what the window's thread handed over last: a copy of its tree, made under the lock while
// the window's thread waits for nothing else of the bridge, and applied to the objects after it.
gboolean take_handed_tree(gpointer /*unused*/) {
    bool tree_waiting = false;
    AccessPoint origin;
    {
        const std::lock_guard lock(bridge->handover);
        bridge->waiting = false;
        tree_waiting = std::exchange(bridge->tree_waiting, false);
        if (tree_waiting)
            bridge->taken = bridge->handed;
        origin = bridge->handed_origin;
    }
    if (tree_waiting)
        atspi::serve_tree(bridge->mirror, bridge->taken, origin);
    else
        bridge->mirror.window_origin = origin;
    return G_SOURCE_REMOVE;
}

gboolean quit_loop(gpointer /*unused*/) {
    g_main_loop_quit(bridge->loop);
    return G_SOURCE_REMOVE;
}

// Runs `callback` on the bridge's thread. An idle source of its own, not g_main_context_invoke,
// which would run it right here on a thread that happens to be able to take the context.
void run_on_bridge(GSourceFunc callback, gpointer data = nullptr, GDestroyNotify free_data = nullptr) {
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, callback, data, free_data);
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
// A screen reader that starts after the window registers its listeners one by one: once they have
// been quiet for a moment, it is told the active window and the focus, as if they had just come.
constexpr guint listeners_quiet_ms = 300;
constexpr char listener_rule[] =
    "type='signal',interface='org.a11y.atspi.Registry',member='EventListenerRegistered'";

gboolean tell_again(gpointer /*unused*/) {
    bridge->tell_again_source = 0;
    atspi::tell_again(bridge->mirror);
    return G_SOURCE_REMOVE;
}

DBusHandlerResult watch_bus(DBusConnection* /*bus*/, DBusMessage* message, void* /*unused*/) {
    if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        g_main_loop_quit(bridge->loop);
    } else if (dbus_message_is_signal(message, "org.a11y.atspi.Registry", "EventListenerRegistered")) {
        if (bridge->tell_again_source != 0)
            g_source_remove(bridge->tell_again_source);
        bridge->tell_again_source = g_timeout_add(listeners_quiet_ms, tell_again, nullptr);
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// From here on the window builds no trees for the bridge and hands it nothing.
void stop_taking_trees() {
    running = false;
    const std::lock_guard lock(bridge->handover);
    bridge->serving = false;
}

// Serves the bus until the loop quits: at stop, or when the bus goes away.
void serve_bus() {
    // The accessibility bus asked for first: atk-bridge asks for it the same way and gets the same
    // connection, but where there is none its failure leaves objects of its own behind.
    bridge->bus = atspi_get_a11y_bus();
    if (bridge->bus == nullptr)
        return;
    // Ahead of atk-bridge's filter, which keeps the registry's signals to itself.
    const bool watched = dbus_connection_add_filter(bridge->bus, watch_bus, nullptr, nullptr) != 0;
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
        if (watched)
            dbus_connection_remove_filter(bridge->bus, watch_bus, nullptr);
        return;
    }
    dbus_connection_set_exit_on_disconnect(bridge->bus, FALSE);
    dbus_bus_add_match(bridge->bus, listener_rule, nullptr);  // without an answer: no wait
    // A screen reader that listened before the window came hears it once the registry knows the
    // application: what the first trees said may have reached it before that.
    bridge->tell_again_source = g_timeout_add(listeners_quiet_ms, tell_again, nullptr);
    bool stopping = false;
    {
        const std::lock_guard lock(bridge->handover);
        stopping = bridge->stopping;
    }
    if (watched && !stopping && dbus_connection_get_is_connected(bridge->bus))
        g_main_loop_run(bridge->loop);
    stop_taking_trees();
    if (bridge->tell_again_source != 0)
        g_source_remove(bridge->tell_again_source);
    bridge->tell_again_source = 0;
    if (watched)
        dbus_connection_remove_filter(bridge->bus, watch_bus, nullptr);
    atk_bridge_adaptor_cleanup();  // closes the connection
}

void serve() {
    pthread_setname_np(pthread_self(), "screen-reader");
    g_log_set_writer_func(silent_writer, nullptr, nullptr);
    g_log_set_default_handler(silent_handler, nullptr);

    atspi::serve_as_toolkit();
    AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    util->add_key_event_listener = atspi::add_key_listener;
    util->remove_key_event_listener = atspi::remove_key_listener;
    bridge->mirror.application = atspi::new_application(bridge->app_name);
    bridge->loop = g_main_loop_new(nullptr, FALSE);
    serve_bus();
    bridge->bus = nullptr;
    stop_taking_trees();
    atspi::release_objects(bridge->mirror);
    atspi::close_keyboard();
    g_main_loop_unref(bridge->loop);
    bridge->loop = nullptr;

    const std::lock_guard lock(bridge->handover);
    bridge->finished = true;
    bridge->finished_changed.notify_all();
}

}  // namespace

// --- What the objects ask of the bridge --------------------------------------------------------

namespace atspi {

AtkObject* served_root() {
    return bridge->mirror.application;
}

AccessPoint served_window_origin() {
    return bridge->mirror.window_origin;
}

bool pass_to_window(std::uint64_t key, std::uint32_t action, std::string text) {
    const std::lock_guard lock(bridge->asking);
    if (bridge->closed || !bridge->on_request)
        return false;
    return bridge->on_request(key, action, std::move(text));
}

}  // namespace atspi

// --- The contract (screen_reader.h) ------------------------------------------------------------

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

void publish_to_screen_readers(const AccessTree& tree, AccessPoint window_origin) {
    if (!running)
        return;
    const std::lock_guard lock(bridge->handover);
    if (bridge->stopping || !bridge->serving)
        return;
    const bool tree_changed =
        tree.nodes != bridge->handed.nodes || tree.focus_told != bridge->handed.focus_told;
    if (!tree_changed && window_origin == bridge->handed_origin)
        return;
    // Only the newest waits: a bridge that falls behind takes it alone.
    if (tree_changed) {
        bridge->handed = tree;
        bridge->tree_waiting = true;
    }
    bridge->handed_origin = window_origin;
    if (!bridge->waiting) {
        bridge->waiting = true;
        run_on_bridge(take_handed_tree);
    }
}

namespace {

// A key on its way to the screen readers, shared by the window's thread that waits for the answer
// and the bridge's thread that asks them; either may be the last to let go of it.
struct KeyOffer {
    ScreenReaderKey key;
    std::uint32_t timestamp = 0;
    std::mutex answer;
    std::condition_variable answered;
    bool done = false;
    bool taken = false;
};

// How long a key waits for the screen readers: a bus that hangs makes the window handle it itself.
constexpr auto key_wait = std::chrono::milliseconds(50);
// When the key with the bridge went out; none while zero. The next key waits for it within its
// own bound, so that a slow screen reader hears the keys in their order; once it has been out
// for longer (a bus that hangs), the keys after it go straight to the window and cost nothing.
std::mutex key_gate;
std::condition_variable key_back;
std::chrono::steady_clock::time_point key_out_since{};
constexpr auto key_hung = std::chrono::milliseconds(250);

void key_returned() {
    {
        const std::lock_guard lock(key_gate);
        key_out_since = {};
    }
    key_back.notify_all();
}

// Whether the next key may go out: the last one is back, or comes back within the wait.
bool take_key_gate(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(key_gate);
    const auto now = std::chrono::steady_clock::now();
    if (key_out_since != std::chrono::steady_clock::time_point{} && now - key_out_since > key_hung)
        return false;
    if (!key_back.wait_until(lock, deadline,
                             [] { return key_out_since == std::chrono::steady_clock::time_point{}; }))
        return false;
    key_out_since = now;
    return true;
}

gboolean ask_about_key(gpointer data) {
    auto& offer = *static_cast<std::shared_ptr<KeyOffer>*>(data);
    unsigned group = 0;
    const std::uint32_t keysym = atspi::keysym_of(offer->key, group);
    atspi::KeyEvent event = atspi::key_event(offer->key, keysym, group, offer->timestamp);
    const bool taken = atspi::tell_key_listeners(event);
    // Back before the answer: the window's thread offers the next key as soon as it has it.
    key_returned();
    {
        const std::lock_guard lock(offer->answer);
        offer->done = true;
        offer->taken = taken;
    }
    offer->answered.notify_all();
    return G_SOURCE_REMOVE;
}

void let_go_of_offer(gpointer data) {
    delete static_cast<std::shared_ptr<KeyOffer>*>(data);
}

}  // namespace

bool offer_key_to_screen_readers(const ScreenReaderKey& key) {
    if (!running || !atspi::key_listened())
        return false;
    if (!take_key_gate(std::chrono::steady_clock::now() + key_wait))
        return false;
    auto offer = std::make_shared<KeyOffer>();
    offer->key = key;
    offer->timestamp = static_cast<std::uint32_t>(g_get_monotonic_time() / 1000);
    {
        const std::lock_guard lock(bridge->handover);
        if (bridge->stopping || !bridge->serving) {
            key_returned();
            return false;
        }
        run_on_bridge(ask_about_key, new std::shared_ptr<KeyOffer>(offer), let_go_of_offer);
    }
    std::unique_lock lock(offer->answer);
    offer->answered.wait_for(lock, key_wait, [&] { return offer->done; });
    return offer->done && offer->taken;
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
