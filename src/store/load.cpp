// Start-up's read of the data file. A file that is there but is refused is copied aside first:
// the saves that follow would otherwise push it through the backup and lose it.

#include <string_view>
#include <system_error>

#include "platform/platform.h"
#include "store/envelope_pieces.h"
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
    std::optional<EnvelopeRead> read;
    if (const std::optional<platform::ReadHandle> file = platform::open_for_reading(data_file)) {
        // Piece by piece: a long list never has its whole text in memory beside its records.
        read = read_envelope_in_pieces(
            [&](char* into, std::size_t room) { return platform::read_piece(*file, into, room); });
        platform::close_file(*file);
    }
    if (!read || read->unreadable) {
        // Missing: the default state, silently. A file that is there but cannot be read (no
        // permission) would be replaced by the first save, so the user is told at once.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(data_file, ignored)) {
            app.error_text = "Файл данных не удалось прочитать; сохранение заменит его: " +
                             platform::display_path(data_file);
        }
        return app;
    }
    Result<DataEnvelope>& envelope = read->envelope;
    if (!envelope && !read->blank) {
        auto copy = set_aside(data_file);
        app.error_text = copy ? "Файл данных не прочитан; его копия сохранена как " +
                                    platform::display_path(copy->filename())
                              : "Файл данных не прочитан, и сохранить его копию не удалось: " + copy.error();
        return app;
    }
    if (!envelope) {
        return app;  // an empty file holds nothing to keep
    }
    app.schema = envelope->schema;
    app.next_id = envelope->next_id;
    app.items = std::move(envelope->items);
    app.dark = envelope->dark;
    return app;
}
