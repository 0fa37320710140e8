#pragma once
// The application object: all run-time state, records and user-interface state alike.
// A plain struct with no GUI type in it, so that the store, the list operations and their
// tests use it directly; the window drives it frame by frame.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/envelope.h"
#include "store/history.h"

// A transient message in the status bar, shown while the input clock is before `until`.
struct Notice {
    std::string text;
    double until = 0.0;  // seconds on the input clock
};

struct App {
    // Persisted state (the data file's document).
    std::vector<store::Item> items;  // in display order
    std::uint64_t next_id = 1;
    std::uint32_t schema = store::current_schema;
    bool dark = true;

    // Run-time state only.
    std::string new_title;   // the input row's text
    std::string error_text;  // red line in the status bar; empty means none
    std::optional<Notice> notice;
    double last_autosave = 0.0;  // input-clock time of the last automatic save attempt
    bool dirty = false;          // changes not yet written to the data file
    bool show_about = false;
    // The data file on disk was neither loaded nor kept under another name, so no save may
    // replace it: saves then stop at the temporary file.
    bool data_file_must_stay = false;
    // The data file was there at start but not loaded (refused, empty): the backup an earlier run
    // made may be the last whole list, so no save of this run replaces it.
    bool keep_earlier_backup = false;
    // Counts the changes to the persisted state; each one also sets dirty (note_change).
    std::uint64_t changes = 0;
    // `changes` when a save last wrote the temporary file alone because the data file must stay:
    // the automatic save does not write the same text there again.
    std::optional<std::uint64_t> written_beside_at;
    // The window was asked to close with changes that could not be saved: what the status bar says
    // of it until it is answered, by a save that succeeds or by the next request, which ends the
    // program without them. A line of its own, which no other message replaces. Empty for none.
    std::string close_warning;
    store::History history;  // the changes to the list and the theme, for undo and redo
};

// Every change to the records or the theme goes through here.
inline void note_change(App& app) {
    app.dirty = true;
    ++app.changes;
}
