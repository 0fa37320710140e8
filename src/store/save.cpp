// The safe save: the old data file gets a second name as the backup, the new text goes to a
// temporary file beside it, is put on the disk and then replaces the data file by a rename. A
// failed save leaves the data file whole.

#include "platform/platform.h"
#include "store/envelope_pieces.h"
#include "store/store.h"

namespace {

std::filesystem::path with_suffix(std::filesystem::path file, const char* suffix) {
    file += suffix;
    return file;
}

// The backup is made under a name of its own and then renamed over the earlier one, so that the
// backup is always one whole earlier data file (where the system allows, the new name is a second
// name of the data file: no time, no disk space). Only a regular file is backed up (a pipe in its
// place would block a copy), and a backup that cannot be made never stops the save.
void back_up(const std::filesystem::path& data_file) {
    if (!platform::is_regular_file(data_file)) {
        return;
    }
    const std::filesystem::path backup = with_suffix(data_file, ".bak");
    const std::filesystem::path partial = with_suffix(backup, ".tmp");
    (void)platform::remove_file(partial);  // left over by a crash
    if (!platform::snapshot_file(data_file, partial)) {
        return;
    }
    if (!platform::replace_file(partial, backup)) {
        (void)platform::remove_file(partial);
    }
}

}  // namespace

Result<void> write_data_file(const App& app) {
    return write_data_file(app, data_file_path());
}

Result<void> write_data_file(const App& app, const std::filesystem::path& data_file) {
    const std::filesystem::path folder = data_file.parent_path();
    const Result<void> folder_made = platform::create_directories(folder);
    back_up(data_file);

    const std::filesystem::path temporary = with_suffix(data_file, ".tmp");
    auto file = platform::create_for_writing(temporary);
    if (!file) {
        // Where the folder could not be made, its own error says why the file could not be.
        return Failure{"создание файла: " + (folder_made ? file.error() : folder_made.error())};
    }
    // Forming the text cannot fail, so it is formed while it is written: a long list is never
    // held whole, and each piece goes out while still in cache.
    Result<void> written;
    if (write_envelope_in_pieces(app, [&](std::string_view piece) {
            written = platform::write_all(*file, piece);
            return written.ok();
        })) {
        written = platform::flush_file(*file);
    }
    if (Result<void> closed = platform::close_file(*file); written && !closed) {
        written = closed;
    }
    if (!written) {
        // Not whole, or not surely on the disk: worth nothing, and it would hold disk space.
        (void)platform::remove_file(temporary);
        return Failure{"запись: " + written.error()};
    }
    if (app.data_file_must_stay) {
        return Failure{"замена файла: прежний файл данных не прочитан и не отложен, он останется как есть"};
    }
    if (auto replaced = platform::replace_file(temporary, data_file); !replaced) {
        return Failure{"замена файла: " + replaced.error()};
    }
    // Without this a power cut right after the save could bring the old data file back.
    platform::flush_folder(folder);
    return {};
}

void save_now(App& app, double now) {
    auto saved = write_data_file(app);
    if (saved) {
        app.dirty = false;
        app.notice = Notice{"Сохранено", now + 3.5};
    } else {
        app.notice = Notice{"Ошибка сохранения: " + saved.error(), now + 3.5};
    }
}
