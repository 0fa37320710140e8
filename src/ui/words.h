#pragma once
// What the store did, in the window's words: the one place where a save's failure and a start that
// could not load the data file become the status bar's Russian lines. No GUI here, so that the
// store's tests read the same words.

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
// The error line of a start whose data file was there but not loaded: why, where it was kept, and
// where the earlier backup is.
std::string start_problem_text(const store::Unloaded& unloaded);

}  // namespace ui
