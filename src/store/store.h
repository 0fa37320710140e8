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

// --- The data file's text --------------------------------------------------------------------

// The complete text of the data file from app's schema, next_id, items and dark. Cannot fail.
std::string serialize_envelope(const App& app);

// Accepts exactly the documents the program writes and their looser equivalents (member order,
// white space, unknown members, the array form); refuses everything else as a whole.
Result<DataEnvelope> parse_envelope(std::string_view text);

// --- Where the data file lies ----------------------------------------------------------------

// The executable's folder; else the current directory; else ".". Asks the system at every call.
std::filesystem::path data_dir();
// data_dir() joined with "app_data.json".
std::filesystem::path data_file_path();

// Tests point the data folder at a temporary folder; nullopt restores the executable's folder.
void override_data_dir_for_tests(std::optional<std::filesystem::path> folder);

// --- Loading ---------------------------------------------------------------------------------

// The App that start-up begins with: the data file's state, or the default state when the file
// is missing or refused. A refused file is first copied aside under a name no save touches, and
// error_text then names that copy.
App load_app();
App load_app(const std::filesystem::path& data_file);

// load_app in its two halves, so that start-up can read the file on a thread of its own while
// the window opens: the read, which writes and moves nothing, and the App made from it, which
// keeps a file that was not loaded aside.
struct DataFileRead {
    enum class Outcome { missing, not_a_file, too_large, unreadable, blank, refused, read };
    std::filesystem::path file;
    Outcome outcome = Outcome::missing;
    std::string read_error;  // unreadable: the system's reason
    DataEnvelope envelope;   // read
};
DataFileRead read_data_file(const std::filesystem::path& data_file);
App app_from_read(DataFileRead read);

// --- Saving ----------------------------------------------------------------------------------

// Backup copy, temporary file, flush, rename over the data file, flush the folder.
// On failure the message names the step ("создание файла: ", "запись: ", "замена файла: ").
Result<void> write_data_file(const App& app);
Result<void> write_data_file(const App& app, const std::filesystem::path& data_file);

// The explicit save: write_data_file, then the notice "Сохранено" or "Ошибка сохранения: ..."
// until now + 3.5 s; a success clears dirty.
void save_now(App& app, double now);

// --- List operations -------------------------------------------------------------------------

// A record from new_title without its leading and trailing Unicode white space; an empty text
// leaves everything but error_text as it was.
void add_record(App& app);
void clear_records(App& app);
// Removes every record with this id; dirty is set either way.
void delete_record(App& app, std::uint64_t id);
