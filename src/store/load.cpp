// Start-up's read of the data file. A file that is there but cannot be loaded (refused, unreadable,
// too large) is first kept under a name that no save touches: the saves that follow would
// otherwise replace it, and the records in it with it.

#include <string_view>

#include "platform/platform.h"
#include "store/envelope_pieces.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;

// Far above any real list (1,000,000 records are about 90 MB): a larger file is refused unread.
constexpr std::size_t max_data_file_size = std::size_t{512} << 20;
constexpr char too_large_problem[] = "Файл данных больше 512 МБ и не прочитан";

fs::path kept_name_prefix(const fs::path& data_file) {
    fs::path prefix = data_file.filename();
    prefix += ".rejected-";
    return prefix;
}

// A file kept at an earlier start that is this very file: the same file under a second name, or
// a copy with the same bytes (`bytes`, when the data file could be read). One copy is enough.
std::optional<fs::path> kept_before(const fs::path& data_file, std::optional<std::string_view> bytes) {
    const auto identity = platform::file_identity(data_file);
    if (!identity) {
        return std::nullopt;
    }
    const fs::path prefix = kept_name_prefix(data_file);
    for (const fs::path& name : platform::folder_entries(data_file.parent_path())) {
        if (!name.native().starts_with(prefix.native())) {
            continue;
        }
        const fs::path candidate = data_file.parent_path() / name;
        const auto other = platform::file_identity(candidate);
        if (!other || other->size != identity->size) {
            continue;
        }
        if (other->same_file(*identity)) {
            return candidate;
        }
        if (bytes) {
            const auto theirs = platform::read_regular_file(candidate, max_data_file_size);
            if (theirs.status == platform::ReadStatus::read && theirs.bytes.view() == *bytes) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

struct Kept {
    fs::path file;
    bool moved = false;  // the data file itself now bears this name
};

// Keeps the file as "<name>.rejected-<date>-<time>", never over another file: a second name where
// the file system has them (no copy, and no read access needed), else a copy, else the file itself
// moved there.
Result<Kept> keep_aside(const fs::path& data_file) {
    fs::path base = data_file;
    base += ".rejected-" + platform::local_time_stamp();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        fs::path name = base;
        if (attempt > 1) {
            name += "-" + std::to_string(attempt);
        }
        if (platform::file_exists(name)) {
            continue;
        }
        if (platform::link_file(data_file, name) ||
            platform::copy_file(data_file, name, platform::CopyMode::fail_if_exists)) {
            return Kept{name, false};
        }
        if (platform::file_exists(name)) {
            continue;  // taken meanwhile
        }
        auto moved = platform::replace_file(data_file, name);
        if (!moved) {
            return Failure{moved.error()};
        }
        return Kept{name, true};
    }
    return Failure{"все имена для копии заняты"};
}

// Keeps the file that was not loaded and says so; `problem` says why it was not loaded.
void keep_unloaded(App& app, const fs::path& data_file, const std::string& problem,
                   std::optional<std::string_view> bytes) {
    if (auto earlier = kept_before(data_file, bytes)) {
        app.error_text = problem + "; его копия сохранена как " + platform::display_path(earlier->filename());
        return;
    }
    auto kept = keep_aside(data_file);
    if (!kept) {
        app.error_text =
            problem + "; отложить его не удалось (" + kept.error() + "), сохранение его не заменит";
        app.data_file_must_stay = true;
        return;
    }
    app.error_text = problem + (kept->moved ? "; он перенесён в " : "; его копия сохранена как ") +
                     platform::display_path(kept->file.filename());
}

}  // namespace

App load_app() {
    return load_app(data_file_path());
}

App load_app(const fs::path& data_file) {
    return app_from_read(read_data_file(data_file));
}

DataFileRead read_data_file(const fs::path& data_file) {
    using Outcome = DataFileRead::Outcome;
    DataFileRead result;
    result.file = data_file;
    platform::OpenedFile file = platform::open_regular_file(data_file, max_data_file_size);
    switch (file.status) {
        case platform::ReadStatus::missing:
            result.outcome = Outcome::missing;
            return result;
        case platform::ReadStatus::not_a_file:
            result.outcome = Outcome::not_a_file;
            return result;
        case platform::ReadStatus::too_large:
            result.outcome = Outcome::too_large;
            return result;
        case platform::ReadStatus::failed:
            result.outcome = Outcome::unreadable;
            result.read_error = file.error;
            return result;
        case platform::ReadStatus::read:
            break;
    }
    // Piece by piece: the text of a long list is never held beside its records.
    std::size_t read_so_far = 0;
    bool grew_too_large = false;
    EnvelopeRead read = read_envelope_in_pieces(
        [&](char* into, std::size_t room) -> Result<std::size_t> {
            Result<std::size_t> got = platform::read_piece(file.file, into, room);
            if (got && (read_so_far += *got) > max_data_file_size) {
                grew_too_large = true;
                return Failure{"the file grew past the limit"};
            }
            return got;
        },
        static_cast<std::size_t>(file.size));
    platform::close_file(file.file);
    if (grew_too_large) {
        result.outcome = Outcome::too_large;
    } else if (read.unreadable) {
        result.outcome = Outcome::unreadable;
        result.read_error = *read.unreadable;
    } else if (!read.envelope) {
        result.outcome = read.blank ? Outcome::blank : Outcome::refused;
    } else {
        result.outcome = Outcome::read;
        result.envelope = std::move(*read.envelope);
    }
    return result;
}

App app_from_read(DataFileRead read) {
    using Outcome = DataFileRead::Outcome;
    const fs::path& data_file = read.file;
    App app;
    switch (read.outcome) {
        case Outcome::missing:
        case Outcome::blank:  // an empty file holds nothing to keep
            return app;
        case Outcome::not_a_file:
            // Nothing of the user's to keep, and nothing that may be read without blocking.
            app.error_text =
                "На месте файла данных не обычный файл, он не прочитан: " + platform::display_path(data_file);
            return app;
        case Outcome::too_large:
            keep_unloaded(app, data_file, too_large_problem, std::nullopt);
            return app;
        case Outcome::unreadable:
            keep_unloaded(app, data_file, "Файл данных не удалось прочитать (" + read.read_error + ")",
                          std::nullopt);
            return app;
        case Outcome::refused: {
            // A copy kept at an earlier start is known by its bytes: only a refused file is read
            // whole, and only here.
            const platform::ReadResult again = platform::read_regular_file(data_file, max_data_file_size);
            keep_unloaded(app, data_file, "Файл данных не прочитан",
                          again.status == platform::ReadStatus::read ? std::optional(again.bytes.view())
                                                                     : std::nullopt);
            return app;
        }
        case Outcome::read:
            break;
    }
    app.schema = read.envelope.schema;
    app.next_id = read.envelope.next_id;
    app.items = std::move(read.envelope.items);
    app.dark = read.envelope.dark;
    return app;
}
