// The entry: configures the one window and runs the shell until the window is closed.

#include <cstdio>
#include <filesystem>
#include <future>
#include <system_error>
#include <utility>

#include "platform/platform.h"
#include "result.h"
#include "shell/shell.h"
#include "store/store.h"
#include "ui/ui.h"

namespace {

// read_data_file on a thread of its own, or, where no thread can be had, when the result is asked for.
std::future<DataFileRead> read_beside(std::filesystem::path data_file) {
    try {
        return std::async(std::launch::async, read_data_file, data_file);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, read_data_file, std::move(data_file));
    }
}

}  // namespace

Result<void> run_app() {
    // One copy per data file: two would each save over the other's records. A second start
    // shows the copy that runs and ends without writing anything.
    const std::filesystem::path folder = data_dir();
    if (platform::lock_folder(folder) == platform::FolderLock::held_elsewhere) {
        platform::bring_other_copy_to_front(app_name, folder);
        return {};
    }

    // The data file is read while the window opens: for a long list the two take about as long.
    // The thread only reads; what is done about a file that cannot be loaded is done on this one,
    // once the window is there. (When the window cannot open, the read is waited for and dropped.)
    std::future<DataFileRead> data = read_beside(data_file_path());

    shell::WindowOptions options;
    options.title = app_name;
    options.width = 1000.0f;
    options.height = 680.0f;
    options.min_width = 720.0f;
    options.min_height = 480.0f;
    return shell::run(app_name, options,
                      [&data](ImGuiContext* ctx, float content_scale, const std::function<void()>& fonts_in) {
                          return create_app(ctx, content_scale, fonts_in, [&data] { return data.get(); });
                      });
}

int main() {
    const Result<void> result = run_app();
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
