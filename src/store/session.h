#pragma once
// The document as this run of the program has it: what was read, changed and is to be written, the
// changes that can be taken back, and what the saves know of the data file on disk. The window
// holds one (app.h); the store's operations take it and say what happened, in values, never in
// words: the window has the words.

#include <cstdint>
#include <optional>

#include "platform/system.h"
#include "store/envelope.h"
#include "store/history.h"

namespace store {

struct Session {
    DataEnvelope document;      // the data file's document: records, next id, schema, theme
    History history;            // the changes to the list and the theme, for undo and redo
    bool dirty = false;         // changes not yet written to the data file
    std::uint64_t changes = 0;  // counts the changes to the document; each one also sets dirty
    std::uint64_t saves = 0;    // counts the saves tried: each may keep and let go versions
    // The data file on disk was neither loaded nor kept under another name, so no save may
    // replace it: saves then stop at the temporary file.
    bool data_file_must_stay = false;
    // The backup an earlier run made may be the last whole list, and it could not be kept as a
    // version at start: no save of this run replaces it.
    bool keep_earlier_backup = false;
    // The data file as this run loaded it or last wrote it (none: there was none), so that a save
    // can tell whether another program replaced, changed or removed it since.
    std::optional<platform::FileIdentity> data_file_seen;
    // How many records that file holds; none where it was not loaded (it was kept aside then).
    std::optional<std::uint64_t> records_on_disk;
    // That file is still the one this run loaded: its version is the list as the run began.
    bool loaded_file_on_disk = false;
    // `changes` when a save last wrote the data file: a save with nothing changed since replaces
    // the file with the same list, and keeps no version of it.
    std::optional<std::uint64_t> written_at;
    // The list was cleared since it was last written: the list it had is pinned as a version.
    bool cleared_since_save = false;
    // A version could not be kept, and the saves have said so: they say it again only once one
    // could be kept in between.
    bool version_failure_said = false;
    // `changes` when a save last wrote the temporary file alone because the data file must stay:
    // the automatic save does not write the same text there again.
    std::optional<std::uint64_t> written_beside_at;
};

// Every change to the records or the theme goes through here.
inline void note_change(Session& session) {
    session.dirty = true;
    ++session.changes;
}

}  // namespace store
