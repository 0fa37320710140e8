// The safe save: the old text goes to the backup, the new text to a temporary file beside the
// data file, which then replaces the data file by a rename. A failed save leaves the data file
// whole.

#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "store/envelope_pieces.h"
#include "store/store.h"

namespace {

std::filesystem::path with_suffix(std::filesystem::path file, const char* suffix) {
    file += suffix;
    return file;
}

}  // namespace

Result<void> write_data_file(const App& app) {
    return write_data_file(app, data_file_path());
}

Result<void> write_data_file(const App& app, const std::filesystem::path& data_file) {
    const std::filesystem::path folder = data_file.parent_path();
    if (!folder.empty()) {
        platform::create_directories(folder);  // if this fails, creating the file says why
    }
    // Forming the text cannot fail, so it is formed while it is written: a long list is never
    // held whole, and each piece goes out while still in cache.

    // The backup copy (mostly the kernel's work) runs beside the writing; it is done before the
    // data file is replaced and before this returns. A backup that cannot be written must not
    // stop the save.
    std::jthread backup;
    if (platform::file_exists(data_file)) {
        const auto make_backup = [&data_file] {
            (void)platform::copy_file(data_file, with_suffix(data_file, ".bak"),
                                      platform::CopyMode::replace_existing);
        };
        try {
            backup = std::jthread(make_backup);
        } catch (const std::system_error&) {
            make_backup();  // no thread to be had: copy first, as the plain order has it
        }
    }

    const std::filesystem::path temporary = with_suffix(data_file, ".tmp");
    auto file = platform::create_for_writing(temporary);
    if (!file) {
        return Failure{"создание файла: " + file.error()};
    }
    Result<void> written;
    const bool complete = write_envelope_in_pieces(app, [&](std::string_view piece) {
        written = platform::write_all(*file, piece);
        return written.ok();
    });
    if (!complete) {
        platform::close_file(*file);
        return Failure{"запись: " + written.error()};
    }
    platform::flush_file(*file);
    platform::close_file(*file);
    if (backup.joinable()) {
        backup.join();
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
