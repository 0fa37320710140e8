#pragma once
// The record store: the data file's exact text, its strict reader, its place beside the
// executable, the start's load, the safe save (backup, temporary file, rename) and the list
// operations on a session (store/session.h). No GUI type is used here, and no word the user reads:
// each operation says what happened in a value, which the window puts into words.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"
#include "store/envelope.h"
#include "store/session.h"
#include "store/versions.h"

namespace store {

// --- The data file's text --------------------------------------------------------------------

// The largest data file that start-up reads: far above any real list (1,000,000 records are about
// 90 MB). A save never writes a larger one, which the next start would refuse.
inline constexpr std::size_t max_data_file_size = std::size_t{512} << 20;
// The most records a data file can hold (shortest_written_record, store/envelope.h): the reader
// refuses a longer list, which could never be saved again, before it takes more memory than such a
// list would (an Item's size a record).
inline constexpr std::size_t max_records = max_data_file_size / shortest_written_record;

// The complete text of the data file. Cannot fail.
std::string serialize_envelope(const DataEnvelope& document);
// The size of that text, without forming it.
std::uint64_t envelope_text_size(const DataEnvelope& document);
// Whether that text has no more than `limit` bytes; cheap where the titles' lengths settle it.
bool envelope_text_fits(const DataEnvelope& document, std::uint64_t limit);

// Accepts exactly the documents the program writes and their looser equivalents (member order,
// white space, unknown members, the array form); refuses everything else as a whole.
Result<DataEnvelope> parse_envelope(std::string_view text);

// --- Where the data file lies ----------------------------------------------------------------

// The executable's folder; else the current directory; else ".". Asks the system at every call.
std::filesystem::path data_dir();
// data_dir() joined with "app_data.json".
std::filesystem::path data_file_path();
// The backup beside a data file: its name followed by ".bak".
std::filesystem::path backup_file_path(const std::filesystem::path& data_file);

// Tests point the data folder at a temporary folder; nullopt restores the executable's folder.
void override_data_dir_for_tests(std::optional<std::filesystem::path> folder);

// --- Loading ---------------------------------------------------------------------------------

// The start's read of the data file, which writes and moves nothing, so that it can run on a
// thread of its own while the window opens.
struct DataFileRead {
    enum class Outcome {
        missing,
        not_a_file,
        too_large,
        unreadable,
        blank,
        refused,
        too_many_records,  // more than max_records: refused before they take more memory
        out_of_memory,     // the records did not fit in memory
        read,
    };
    std::filesystem::path file;
    Outcome outcome = Outcome::missing;
    std::string read_error;  // unreadable: the system's reason
    DataEnvelope envelope;   // read
    // The file that was read (read), whatever its name leads to since.
    std::optional<platform::FileIdentity> identity;
};
DataFileRead read_data_file(const std::filesystem::path& data_file);

// Where a data file that was not loaded was kept, under a name no save touches.
struct KeptFile {
    enum class As {
        copy,         // a file of its own
        second_name,  // the same file under a second name: written into in place, both would change
        moved,        // the data file itself, moved aside
    };
    std::filesystem::path file;
    As as = As::copy;
    // Where it is no copy: the system's reason one could not be made (empty: every name for one
    // was taken); none where this start found it kept already.
    std::optional<std::string> why_no_copy;
};

// What the start found of a data file that was there but not loaded.
struct Unloaded {
    DataFileRead::Outcome why = DataFileRead::Outcome::refused;  // neither missing nor read
    std::filesystem::path data_file;
    std::string read_error;        // unreadable: the system's reason
    std::optional<KeptFile> kept;  // where it was kept; none for an empty file and a non-file
    // Kept nowhere (the data file must stay as it is): the system's reason, or empty where every
    // name for a copy was taken.
    std::optional<std::string> keep_failed;
};

// The list an earlier run left, found at a start that had none to load (the data file missing,
// empty or not loaded): the backup, or else the newest version, kept as a pinned version.
struct EarlierList {
    std::filesystem::path file;  // the pinned version; or the backup itself where none could be made
    bool in_versions = true;     // false: the backup stays as it is, no save of this run replaces it
};

// The session that start-up begins with: the data file's document, or the default one when the
// file is missing or was not loaded. A file that is there but was not loaded is first kept aside
// (`unloaded` says where); the list an earlier run left is then pinned (`earlier_list`).
struct Loaded {
    Session session;
    std::optional<Unloaded> unloaded;
    std::optional<EarlierList> earlier_list;
};
Loaded session_from_read(DataFileRead read);
// read_data_file and session_from_read in one, for the data file's place (data_file_path) or another.
Loaded load_session();
Loaded load_session(const std::filesystem::path& data_file);

// --- Saving ----------------------------------------------------------------------------------

// What a save did. A failure names its step and carries the system's reason, where the system gave
// one; the data file is then as it was. A save that put the new text in place may still not have
// put the folder on the disk (`not_durable`: the system's reason), so that a power cut could bring
// the old file back.
struct SaveOutcome {
    enum class Step {
        size,             // the text would be larger than a start reads: nothing written
        create,           // the temporary file could not be made
        write,            // it could not be written or put on the disk
        replace,          // it could not take the data file's name
        data_file_stays,  // the data file was neither loaded nor kept aside: the temporary file alone
        // Another program's file is where the data file was, and it could not be kept as a
        // version: it stays, and the temporary file alone is written.
        other_file_stays,
    };
    struct Failure {
        Step step = Step::write;
        std::string reason;  // the system's; empty for size and data_file_stays
    };
    std::optional<Failure> failure;
    std::optional<std::string> not_durable;

    // Another program had replaced, changed or removed the data file since this run loaded or last
    // wrote it. What it had there is kept as a pinned version (`kept`), or could not be (`why`).
    struct OtherProgram {
        bool removed = false;
        std::optional<std::filesystem::path> kept;
        std::optional<std::string> why_not_kept;
        std::optional<platform::FileIdentity> found;  // the file it had there
        std::optional<std::uint64_t> records;         // in that file; none: not a list we read
    };
    std::optional<OtherProgram> other_program;
    // The file the save replaced could not be kept as a version: the system's reason (empty where
    // every name was taken). The save went on.
    std::optional<std::string> version_not_kept;
    // The data file this save wrote, as the next save should find it.
    std::optional<platform::FileIdentity> written;

    bool saved() const { return !failure; }
};

// Size check; the data file as found kept as a version (pinned where another program had changed
// it); backup (none while keep_earlier_backup); temporary file, flush, rename over the data file,
// flush the folder; versions no longer kept let go. Changes nothing in the session.
SaveOutcome write_data_file(const Session& session);
SaveOutcome write_data_file(const Session& session, const std::filesystem::path& data_file);

// write_data_file, noting the outcome in the session: a success clears dirty (the file holds the
// text, even where it may not survive a power cut) and notes the file written; a save that could
// only write the temporary file, since the data file must stay, notes the state it wrote there
// (written_beside_at). A version that could not be kept is told once (version_failure_said).
SaveOutcome save(Session& session);

// --- List operations -------------------------------------------------------------------------

// A record from `text` without its leading and trailing Unicode white space; false, and nothing
// changed, where nothing else is left.
bool add_record(Session& session, std::string_view text);
void clear_records(Session& session);
// Removes the record with this key, and no other (ids may repeat); dirty is set either way.
void delete_record(Session& session, RecordKey key);
// The dark or the light theme.
void set_dark(Session& session, bool dark);
// A whole list in place of the one there is (a restored version), as one change that undo takes
// back; next_id becomes the larger of the two.
void put_list(Session& session, std::vector<Item> items, std::uint64_t next_id);

// --- Undo and redo (store/history.h) ---------------------------------------------------------

// A record's title is about to change in an edit of its field: `before` is the title as it was.
// The first change of a stretch of editing one field becomes a step; the rest join it.
void note_title_edit(Session& session, RecordKey key, std::string before);
// The field is left: the stretch ends, and a stretch that changed nothing in the end leaves no step.
void end_title_edit(Session& session, RecordKey key);
// A title put in whole from outside the field (a screen reader): a step of its own, which ends the
// stretch of typing under way first and joins nothing typed after it. Nothing happens for a record
// that is gone or a title that stays as it is.
void set_title(Session& session, RecordKey key, std::string title);
// Takes back the last change, or does again the last change taken back. Each is a change like any
// other (dirty is set, the automatic save writes it); a record comes back at its place with its
// id, and next_id never goes back. Nullopt when there is nothing to take back or do again.
std::optional<Step::Kind> undo(Session& session);
std::optional<Step::Kind> redo(Session& session);

}  // namespace store
