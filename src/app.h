#pragma once
// The application object: the store's session (the document, its undo history, what the saves
// know) and the window's own state beside it. A plain struct with no GUI type in it; the window
// drives it frame by frame, and nothing under src/store/ includes it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/session.h"
#include "store/versions.h"

// A transient message in the status bar, shown while the input clock is before `until`.
struct Notice {
    std::string text;
    double until = 0.0;  // seconds on the input clock
};

struct App {
    store::Session session;

    // The window's own state.
    std::string new_title;   // the input row's text
    std::string error_text;  // red line in the status bar; empty means none
    std::optional<Notice> notice;
    // The window was asked to close with changes that could not be saved: what the status bar says
    // of it until it is answered, by a save that succeeds or by the next request, which ends the
    // program without them. A line of its own, which no other message replaces. Empty for none.
    std::string close_warning;
    double last_autosave = 0.0;  // input-clock time of the last automatic save attempt
    bool show_about = false;
    bool show_versions = false;
    // The versions window's list, read from the store when the window opens and again after each
    // save (which may keep or let go versions), restore or removal: never every frame, as a listing
    // opens every version's file.
    std::vector<store::Version> versions;
    std::optional<std::uint64_t> versions_listed_at;  // session.saves when listed; none: list again
};
