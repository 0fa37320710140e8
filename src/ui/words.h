#pragma once
// What the store did, in the window's words: the one place where a save's failure and a start that
// could not load the data file become the status bar's Russian lines. No GUI here, so that the
// store's tests read the same words.

#include <filesystem>
#include <string>
#include <string_view>

#include "store/store.h"

namespace ui {

// How long a notice stands in the status bar.
inline constexpr double notice_seconds = 3.5;

// A failed save's message: the step that failed and the system's reason ("создание файла: …").
std::string save_failure_text(const store::SaveOutcome::Failure& failure);
// What a save that put the text in place could not promise: the folder is not on the disk.
std::string not_durable_text(std::string_view reason);
// What a save could not keep: the file it replaced, as a version (the save went on).
std::string version_not_kept_text(std::string_view reason);
// What a save found where the data file was: another program's file, kept as a version (or not),
// or nothing at all.
std::string other_program_text(const store::SaveOutcome::OtherProgram& other);
// The error line of a start that had no list to load: why the data file was not loaded (where it
// was there), where it was kept, and where the list an earlier run left is. Empty: nothing to say.
std::string start_problem_text(const store::Loaded& loaded);
// Where a file of the data folder is, from the data folder on ("app_data.json.versions/…").
std::string place_in_data_folder(const std::filesystem::path& file);

}  // namespace ui
