// Start-up's read of the data file. A file that is there but is refused is copied aside first:
// the saves that follow would otherwise push it through the backup and lose it.

#include "platform/platform.h"
#include "store/envelope_in_place.h"
#include "store/store.h"

namespace {

// Copies the refused file to "<name>.rejected-<date-time>", never over an earlier copy.
Result<std::filesystem::path> set_aside(const std::filesystem::path& data_file) {
    std::filesystem::path base = data_file;
    base += ".rejected-" + platform::local_time_stamp();
    for (int attempt = 1;; ++attempt) {
        std::filesystem::path copy = base;
        if (attempt > 1) {
            copy += "-" + std::to_string(attempt);
        }
        auto copied = platform::copy_file(data_file, copy, platform::CopyMode::fail_if_exists);
        if (copied) {
            return copy;
        }
        if (!platform::file_exists(copy) || attempt >= 100) {
            return Failure{copied.error()};
        }
    }
}

}  // namespace

App load_app() {
    return load_app(data_file_path());
}

App load_app(const std::filesystem::path& data_file) {
    App app;
    // Missing or unreadable: the default state, silently; there is nothing that could be kept.
    std::optional<std::string> text = platform::read_file(data_file);
    if (!text) {
        return app;
    }
    auto envelope = parse_envelope_in_place(*text);
    if (!envelope) {
        auto copy = set_aside(data_file);
        app.error_text = copy ? "Файл данных не прочитан; его копия сохранена как " +
                                    platform::display_path(copy->filename())
                              : "Файл данных не прочитан, и сохранить его копию не удалось: " + copy.error();
        return app;
    }
    app.schema = envelope->schema;
    app.next_id = envelope->next_id;
    app.items = std::move(envelope->items);
    app.dark = envelope->dark;
    return app;
}
