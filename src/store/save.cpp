// The safe save: the old data file gets a second name as the backup, the new text goes to a
// temporary file beside it, is put on the disk and then replaces the data file by a rename, once
// the file it replaces is kept as a version. A failed save leaves the data file whole.

#include <utility>

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "store/envelope_pieces.h"
#include "store/store.h"
#include "store/versions_keeping.h"

namespace store {

namespace {

using SaveStep = SaveOutcome::Step;

// The largest data file a save compares with its new text, to keep no version of the same list.
constexpr std::uint64_t same_bytes_compared = std::uint64_t{16} << 20;

SaveOutcome failed(SaveStep step, std::string reason = {}) {
    SaveOutcome outcome;
    outcome.failure = SaveOutcome::Failure{step, std::move(reason)};
    return outcome;
}

std::filesystem::path with_suffix(std::filesystem::path file, const char* suffix) {
    file += suffix;
    return file;
}

// The backup is made under a name of its own and then renamed over the earlier one, so that the
// backup is always one whole earlier data file (where the system allows, the new name is a second
// name of the data file: no time, no disk space). Only a regular file is backed up (a pipe in its
// place would block a copy), and a backup that cannot be made never stops the save.
void back_up(const std::filesystem::path& data_file) {
    if (!platform::is_regular_file(data_file))
        return;
    const std::filesystem::path backup = backup_file_path(data_file);
    const std::filesystem::path partial = with_suffix(backup, ".tmp");
    (void)platform::remove_file(partial);  // left over by a crash
    // A save that failed after its backup leaves the backup a second name of the data file, the
    // very backup this save would make. (Renamed onto it, a second name of one file would stay:
    // a rename between two names of one file does nothing.)
    const auto data_identity = platform::file_identity(data_file);
    const auto backup_identity = platform::file_identity(backup);
    if (data_identity && backup_identity && data_identity->same_file(*backup_identity))
        return;
    if (!platform::snapshot_file(data_file, partial))
        return;
    // A backup that another program holds, or one marked read-only, is given up at once.
    if (!platform::replace_file(partial, backup, platform::WhenHeld::give_up))
        (void)platform::remove_file(partial);
}

// The version that already is the data file: a second name of it, or, where versions are copies
// (no links), the newest version with its bytes: a save that failed after keeping it (a data file
// another program holds) keeps no second copy at every try.
std::optional<Version> kept_already(const VersionFolder& versions, const std::filesystem::path& data_file,
                                    const platform::FileIdentity& found) {
    if (std::optional<Version> linked = version_that_is(versions, data_file, false))
        return linked;
    if (versions.versions.empty())
        return std::nullopt;
    const Version& newest = versions.versions.front();
    if (newest.size == found.size && found.size <= same_bytes_compared && same_bytes(data_file, newest.file))
        return newest;
    return std::nullopt;
}

// Keeps the file that the rename is about to replace as a version. Where it is not the file this
// run loaded or last wrote, another program put it there: it is pinned, and the outcome says so;
// where it cannot be kept, it is not replaced either.
// A file that was not loaded was kept aside at start and is not kept again; a file that is a
// version already (a save that failed after keeping it) is not kept twice, nor is a file that
// holds the bytes this save writes (nothing changed since, or every change taken back). Returns the versions'
// folder where it kept one, for the pruning after the rename.
std::optional<VersionFolder> keep_what_is_replaced(const Session& session,
                                                   const std::filesystem::path& data_file,
                                                   const std::filesystem::path& temporary,
                                                   std::uint64_t text_size, SaveOutcome& outcome) {
    const auto found = platform::file_identity(data_file);
    const bool regular = found && found->regular;
    const bool as_seen = session.data_file_seen ? found && found->unchanged(*session.data_file_seen) : !found;
    if (!as_seen) {
        SaveOutcome::OtherProgram other;
        other.removed = !found;
        other.found = found;
        std::optional<VersionFolder> versions;
        if (regular) {
            versions = read_versions(data_file);
            other.records = records_in(data_file);
            if (std::optional<Version> already = kept_already(*versions, data_file, *found)) {
                other.kept = already->file;
            } else {
                Result<std::filesystem::path> kept =
                    keep_version(*versions, data_file, {VersionWhy::other_program, true, other.records});
                if (kept) {
                    other.kept = *kept;
                } else {
                    other.why_not_kept = kept.error();
                    outcome.failure = SaveOutcome::Failure{SaveStep::other_file_stays, kept.error()};
                }
            }
        }
        outcome.other_program = std::move(other);
        return versions;
    }
    if (!regular || !session.records_on_disk || session.written_at == session.changes)
        return std::nullopt;
    // Changes that were all taken back (an edit undone, a title typed and Escaped) write the same
    // bytes again: no version of them, where they are few enough to compare at once.
    if (!session.loaded_file_on_disk && found->size <= same_bytes_compared && text_size == found->size &&
        same_bytes(data_file, temporary))
        return std::nullopt;
    VersionFolder versions = read_versions(data_file);
    if (kept_already(versions, data_file, *found))
        return std::nullopt;  // kept by a save that failed after it
    VersionToKeep keep{session.loaded_file_on_disk ? VersionWhy::loaded : VersionWhy::saved, false,
                       session.records_on_disk};
    if (session.cleared_since_save && *session.records_on_disk > 0)
        keep = {VersionWhy::before_clear, true, session.records_on_disk};
    if (Result<std::filesystem::path> kept = keep_version(versions, data_file, keep); !kept) {
        outcome.version_not_kept = kept.error();
        return std::nullopt;
    }
    return versions;
}

}  // namespace

SaveOutcome write_data_file(const Session& session) {
    return write_data_file(session, data_file_path());
}

SaveOutcome write_data_file(const Session& session, const std::filesystem::path& data_file) {
    // A larger file would be refused by the next start, and the list with it.
    if (!envelope_text_fits(session.document, max_data_file_size))
        return failed(SaveStep::size);
    // A second stop request waits for this save to end: no half-written temporary file is left.
    const platform::HoldStops save_under_way;
    const std::filesystem::path folder = data_file.parent_path();
    const Result<void> folder_made = platform::create_directories(folder);
    // What the data file holds was not loaded (refused, empty): the backup holds the last list
    // that was, and what the data file holds is kept elsewhere if it is worth keeping.
    if (!session.keep_earlier_backup)
        back_up(data_file);

    const std::filesystem::path temporary = with_suffix(data_file, ".tmp");
    auto file = platform::create_for_writing(temporary);
    if (!file) {
        // Where the folder could not be made, its own error says why the file could not be.
        return failed(SaveStep::create, folder_made ? file.error() : folder_made.error());
    }
    // Forming the text cannot fail, so it is formed while it is written: a long list is never
    // held whole, and each piece goes out while still in cache.
    Result<void> written;
    std::uint64_t text_size = 0;
    if (write_envelope_in_pieces(session.document, [&](std::string_view piece) {
            written = platform::write_all(*file, piece);
            text_size += piece.size();
            return written.ok();
        }))
        written = platform::flush_file(*file);
    if (Result<void> closed = platform::close_file(*file); written && !closed)
        written = closed;
    if (!written) {
        // Not whole, or not surely on the disk: worth nothing, and it would hold disk space.
        (void)platform::remove_file(temporary);
        return failed(SaveStep::write, written.error());
    }
    if (session.data_file_must_stay)
        return failed(SaveStep::data_file_stays);
    SaveOutcome outcome;
    const std::optional<VersionFolder> versions =
        keep_what_is_replaced(session, data_file, temporary, text_size, outcome);
    if (outcome.failure)
        return outcome;
    // The file as the next save should find it, from its own name: whatever comes to the data
    // file's name after the rename is another program's.
    outcome.written = platform::file_identity(temporary);
    if (auto replaced = platform::replace_file(temporary, data_file); !replaced) {
        outcome.failure = SaveOutcome::Failure{SaveStep::replace, replaced.error()};
        return outcome;
    }
    // Without this a power cut right after the save could bring the old data file back.
    if (Result<void> flushed = platform::flush_folder(folder); !flushed)
        outcome.not_durable = flushed.error();
    if (versions)
        prune_versions(*versions, text_size, platform::local_time_stamp());
    return outcome;
}

SaveOutcome save(Session& session) {
    SaveOutcome outcome = write_data_file(session);
    ++session.saves;
    if (outcome.version_not_kept) {
        if (std::exchange(session.version_failure_said, true))
            outcome.version_not_kept.reset();
    } else if (outcome.saved()) {
        session.version_failure_said = false;
    }
    if (outcome.saved()) {
        session.dirty = false;
        session.written_beside_at.reset();
        session.data_file_seen = outcome.written;
        session.written_at = session.changes;
        session.records_on_disk = session.document.items.size();
        session.loaded_file_on_disk = false;
        session.cleared_since_save = false;
        return outcome;
    }
    if (outcome.other_program && (outcome.other_program->kept || outcome.other_program->removed)) {
        // Its file is kept, or there is none: the next save takes what is there for the one it
        // replaces. A file that could not be kept is looked for again by the next save.
        session.data_file_seen = outcome.other_program->found;
        session.records_on_disk = outcome.other_program->records;
        session.loaded_file_on_disk = false;
    }
    if (outcome.failure->step == SaveStep::data_file_stays ||
        outcome.failure->step == SaveStep::other_file_stays)
        session.written_beside_at = session.changes;
    return outcome;
}

}  // namespace store
