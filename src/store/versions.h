#pragma once
// Earlier versions of the data file, kept in a folder beside it ("app_data.json.versions"): each
// save that replaces the data file keeps the file it replaces there first, as a second name of
// it where the system allows (no copy, no time) and as a copy where it does not. Everything a
// version is, is in its name, so that keeping, pinning and listing are each one rename or link:
//
//   000042-20270105-142930.saved.500.json         the 42nd kept, at that local time, 500 records
//   000043-20270105-143011.other-program.x.pinned.json   not a list the program reads; pinned
//
// What is kept: the last `versions_kept`; the list as each run loaded it, for
// `loaded_versions_days`; and every pinned version until the user removes it. The folder's disk
// budget (versions_budget) lets the oldest unpinned versions go first, and never the list that the
// latest run loaded.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "result.h"
#include "store/session.h"

namespace store {

inline constexpr std::size_t versions_kept = 20;
inline constexpr int loaded_versions_days = 30;
inline constexpr std::uint64_t versions_budget_floor = std::uint64_t{64} << 20;
// The most bytes the versions may take beside a data file of `data_size` bytes.
inline std::uint64_t versions_budget(std::uint64_t data_size) {
    return data_size > versions_budget_floor / 4 ? 4 * data_size : versions_budget_floor;
}
// How many first titles a listing reads of each version.
inline constexpr std::size_t version_titles_shown = 3;

// Why a version was kept. A pinned one stays until the user removes it.
enum class VersionWhy {
    saved,           // a save replaced it
    loaded,          // the list as a run loaded it, replaced by that run's first save
    before_clear,    // the list a clear took away, as last saved (pinned)
    earlier_backup,  // the backup found beside a data file that was missing or not loaded (pinned)
    other_program,   // another program's file, found where this run's data file was (pinned)
};

struct Version {
    std::filesystem::path file;
    std::uint64_t number = 0;  // the order of keeping: a newer version has a higher one
    std::string kept_at;       // local time, "YYYYMMDD-HHMMSS"
    VersionWhy why = VersionWhy::saved;
    bool pinned = false;
    std::optional<std::uint64_t> records;  // none: not a list the program reads
    std::uint64_t size = 0;
    std::vector<std::string> first_titles;  // up to version_titles_shown, read by list_versions
};

// "<data file's name>.versions" beside it.
std::filesystem::path versions_folder(const std::filesystem::path& data_file);

// The versions beside the data file, newest first, each with its first titles: the folder's
// names and a few kilobytes of each file, however long the lists are. Files of other names are
// no versions, and no pruning touches them.
std::vector<Version> list_versions(const std::filesystem::path& data_file);

// What a restore did.
enum class Restored {
    restored,    // the version's records are the list now: one change, which undo takes back
    same_list,   // the list already is the version's: nothing changed
    not_a_list,  // the version is no list the program reads
    unreadable,  // the version could not be read (`why`)
};
struct RestoreOutcome {
    Restored what = Restored::restored;
    std::string why;  // unreadable: the system's reason
};
// Puts the version's records in place of the list (the theme stays; next_id never goes back).
// The saves write it as any other change, and keep the list it replaced as a version then.
RestoreOutcome restore_version(Session& session, const Version& version);

// Removes a version the user no longer wants.
Result<void> remove_version(const Version& version);

}  // namespace store
