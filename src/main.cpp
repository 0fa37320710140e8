// The entry: configures the one window, tells the shell what the program does in it (its hooks),
// and runs the shell until the window is closed.

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "access_model.h"
#include "app.h"
#include "platform/processes.h"
#include "platform/screen_reader.h"
#include "platform/single_instance.h"
#include "result.h"
#include "shell/shell.h"
#include "store/store.h"
#include "ui/access.h"
#include "ui/fonts.h"
#include "ui/ui.h"
#include "ui/ui_context.h"

namespace {

// read_data_file on a thread of its own, which nobody joins: where the window cannot open, the
// program ends at once and the read, which writes nothing, ends with it. Where no thread can be
// had, the file is read when the result is asked for.
struct ReadBeside {
    std::filesystem::path data_file;
    std::mutex guard;
    std::condition_variable finished;
    std::optional<store::DataFileRead> result;
    bool on_a_thread = false;
};

std::shared_ptr<ReadBeside> start_reading(std::filesystem::path data_file) {
    auto read = std::make_shared<ReadBeside>();
    read->data_file = std::move(data_file);
    try {
        std::thread([read] {
            store::DataFileRead result = store::read_data_file(read->data_file);
            const std::lock_guard lock(read->guard);
            read->result = std::move(result);
            read->finished.notify_all();
        }).detach();
        read->on_a_thread = true;
    } catch (const std::system_error&) {
    }
    return read;
}

store::DataFileRead wait_for(ReadBeside& read) {
    if (!read.on_a_thread)
        return store::read_data_file(read.data_file);
    std::unique_lock lock(read.guard);
    read.finished.wait(lock, [&] { return read.result.has_value(); });
    return std::move(*read.result);
}

bool still_reading(ReadBeside& read) {
    const std::lock_guard lock(read.guard);
    return read.on_a_thread && !read.result;
}

std::shared_ptr<ReadBeside> data_read;
bool bridge_stopped = true;

// A screen reader's request, from the bridge's thread: carried out by the next frame.
bool screen_reader_asks(std::uint64_t key, std::uint32_t action, std::string text) {
    const bool wake_only = action == 0 && key == 0 && text.empty();
    if (!wake_only && !ui::access_request(key, action, std::move(text)))
        return false;
    shell::request_frames();
    return true;
}

}  // namespace

Result<void> run_app() {
    // Before any other thread starts, since a thread started earlier could take the signal itself
    // and end the process at once: a stop request closes the window as its close button does.
    platform::catch_stop_requests(shell::request_stop);

    // One copy per data file: two would each save over the other's records. A second start
    // shows the copy that runs and ends without writing anything.
    const std::filesystem::path folder = store::data_dir();
    if (platform::lock_folder(folder) == platform::FolderLock::held_elsewhere) {
        platform::bring_other_copy_to_front(ui::app_name, folder);
        return {};
    }

    // The data file is read while the window opens: for a long list the two take about as long.
    // The thread only reads; what is done about a file that cannot be loaded is done on this one,
    // once the window is there.
    data_read = start_reading(store::data_file_path());

    shell::WindowOptions options;
    options.title = ui::app_name;
    options.width = 1000.0f;
    options.height = 680.0f;
    options.min_width = 720.0f;
    options.min_height = 480.0f;

    // The shell owns the window; the program's state lives here, and the hooks reach it.
    App app;
    shell::AppHooks hooks;
    hooks.load_fonts = ui::install_fonts_and_style;
    hooks.create = [&] {
        app = ui::create_app(wait_for(*data_read));
        platform::start_screen_reader_bridge(ui::app_name, screen_reader_asks);
    };
    hooks.frame = [&](ImGuiContext* ctx, const FrameInput& input) {
        ui::update_frame(app, ctx, input);
        if (platform::screen_reader_bridge_running())
            platform::publish_to_screen_readers(ui::access_tree(), {input.window_x, input.window_y});
    };
    hooks.next_deadline = [&](double now) { return ui::next_deadline(app, now); };
    hooks.rescale = [&](float content_scale) { ui::rescale_fonts_and_style(app, content_scale); };
    hooks.font_atlas_stale = ui::font_atlas_stale;
    hooks.rebuild_font_atlas = ui::rebuild_font_atlas;
    hooks.key_offered = [](const shell::KeyOffer& key) {
        return platform::offer_key_to_screen_readers(
            {key.scancode, key.press, static_cast<std::uint32_t>(key.mods)});
    };
    hooks.close_requested = [&] { return ui::answer_close_request(app); };
    hooks.ending = ui::end_ui_context;
    Result<void> outcome = shell::run(ui::app_name, options, hooks);
    bridge_stopped = platform::stop_screen_reader_bridge();
    return outcome;
}

int main() {
    const Result<void> result = run_app();
    if (!result)
        std::fprintf(stderr, "Error: %s\n", result.error().c_str());
    const int status = result ? 0 : 1;
    // The window never opened and the read goes on, or the screen readers' bridge is stuck on a
    // bus or a client: neither is waited for. Ended here, before the objects they may use are
    // destroyed; every save is behind us.
    if (!bridge_stopped || (data_read && still_reading(*data_read))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
