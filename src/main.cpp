// The entry: configures the one window and runs the shell until the window is closed.

#include <cstdio>

#include "platform/platform.h"
#include "result.h"
#include "shell/shell.h"
#include "store/store.h"
#include "ui/ui.h"

Result<void> run_app() {
    // One copy per data file: two would each save over the other's records. A second start
    // shows the copy that runs and ends without writing anything.
    const std::filesystem::path folder = data_dir();
    if (platform::lock_folder(folder) == platform::FolderLock::held_elsewhere) {
        platform::bring_other_copy_to_front(app_name, folder);
        return {};
    }

    shell::WindowOptions options;
    options.title = app_name;
    options.width = 1000.0f;
    options.height = 680.0f;
    options.min_width = 720.0f;
    options.min_height = 480.0f;
    return shell::run(app_name, options, create_app);
}

int main() {
    const Result<void> result = run_app();
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
