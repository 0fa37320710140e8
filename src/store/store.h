#pragma once
// The record store: the data file's exact text, its strict reader, its place beside the
// executable, the safe save (backup, temporary file, rename) and the list operations.
// No GUI type is used here.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app.h"
#include "result.h"
#include "store/envelope.h"

namespace store {

// --- The data file's text --------------------------------------------------------------------

// The largest data file that start-up reads: far above any real list (1,000,000 records are about
// 90 MB). A save never writes a larger one, which the next start would refuse.
inline constexpr std::size_t max_data_file_size = std::size_t{512} << 20;
// The fewest bytes the writer gives a record (the comma before it, each member at its shortest: an
// id of one digit, an empty title), and so the most records a data file can hold: the reader
// refuses a longer list, which could never be saved again, before it takes more memory than such a
// list would (48 bytes a record).
inline constexpr std::size_t shortest_written_record = 46;
inline constexpr std::size_t max_records = max_data_file_size / shortest_written_record;

// The complete text of the data file from app's schema, next_id, items and dark. Cannot fail.
std::string serialize_envelope(const App& app);
// The size of that text, without forming it.
std::uint64_t envelope_text_size(const App& app);
// Whether that text has no more than `limit` bytes; cheap where the titles' lengths settle it.
bool envelope_text_fits(const App& app, std::uint64_t limit);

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

// The App that start-up begins with: the data file's state, or the default state when the file
// is missing or refused. A refused file is first copied aside under a name no save touches, and
// error_text then names that copy. Where the file was there but not loaded (refused, empty), the
// backup an earlier run made is the last whole list: no save of this run replaces it
// (keep_earlier_backup), and error_text says where it is.
App load_app();
App load_app(const std::filesystem::path& data_file);

// load_app in its two halves, so that start-up can read the file on a thread of its own while
// the window opens: the read, which writes and moves nothing, and the App made from it, which
// keeps a file that was not loaded aside.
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
};
DataFileRead read_data_file(const std::filesystem::path& data_file);
App app_from_read(DataFileRead read);

// --- Saving ----------------------------------------------------------------------------------

// A save that put the new text in place. `not_durable`, when the folder could not be put on the
// disk after the rename: why, and that a power cut could still bring the old file back.
struct Saved {
    std::optional<std::string> not_durable;
};

// Size check, backup copy (none while keep_earlier_backup), temporary file, flush, rename over the
// data file, flush the folder.
// On failure the message names the step ("размер файла: ", "создание файла: ", "запись: ",
// "замена файла: ") and the data file is as it was.
Result<Saved> write_data_file(const App& app);
Result<Saved> write_data_file(const App& app, const std::filesystem::path& data_file);

// write_data_file for the window's App, noting the outcome in it: a success clears dirty (the
// file holds the text, even where it may not survive a power cut) and a refused close's warning; a save that
// could only write the temporary file, since the data file must stay, notes the state it wrote there
// (written_beside_at).
Result<Saved> save_app(App& app);

// The explicit save: save_app, then the notice "Сохранено" (or "Сохранено, но " and what it could
// not promise) or "Ошибка сохранения: ..." until now + 3.5 s.
void save_now(App& app, double now);

// --- List operations -------------------------------------------------------------------------

// A record from new_title without its leading and trailing Unicode white space; an empty text
// leaves everything but error_text as it was.
void add_record(App& app);
void clear_records(App& app);
// Removes the record with this key, and no other (ids may repeat); dirty is set either way.
void delete_record(App& app, RecordKey key);
// The dark or the light theme.
void set_dark(App& app, bool dark);

// --- Undo and redo (store/history.h) ---------------------------------------------------------

// A record's title is about to change in an edit of its field: `before` is the title as it was.
// The first change of a stretch of editing one field becomes a step; the rest join it.
void note_title_edit(App& app, RecordKey key, std::string before);
// The field is left: the stretch ends, and a stretch that changed nothing in the end leaves no step.
void end_title_edit(App& app, RecordKey key);
// A title put in whole from outside the field (a screen reader): a step of its own, which ends the
// stretch of typing under way first and joins nothing typed after it. Nothing happens for a record
// that is gone or a title that stays as it is.
void set_title(App& app, RecordKey key, std::string title);
// Takes back the last change, or does again the last change taken back. Each is a change like any
// other (dirty is set, the automatic save writes it); a record comes back at its place with its
// id, and next_id never goes back. Nullopt when there is nothing to take back or do again.
std::optional<Step::Kind> undo(App& app);
std::optional<Step::Kind> redo(App& app);

}  // namespace store
