#pragma once
// For the store's own load and save: keeping a file as a version, pinning one, pruning the
// folder (store/versions.h says what is kept).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "result.h"
#include "store/json_pull.h"
#include "store/versions.h"

namespace store {

struct VersionToKeep {
    VersionWhy why = VersionWhy::saved;
    bool pinned = false;
    std::optional<std::uint64_t> records;  // none: not a list the program reads
};

// What the versions' folder holds, read once for a save: one listing and a look at each file.
struct VersionFolder {
    std::filesystem::path folder;
    std::vector<Version> versions;                   // newest first, without their titles
    std::vector<platform::FileIdentity> identities;  // of each version, in the same order
    std::vector<std::filesystem::path> partials;     // copies cut short by a crash
};
VersionFolder read_versions(const std::filesystem::path& data_file);
// The versions beside the data file, newest first, without their titles.
std::vector<Version> versions_of(const std::filesystem::path& data_file);

// Keeps `source` (the data file, or its backup) as the newest version of the folder: a second
// name of it where the system allows, else a copy made under a partial name, put on the disk and
// then renamed, so that a version is whole or absent after a crash. Returns its path. The caller
// holds stop requests (platform::HoldStops) meanwhile.
Result<std::filesystem::path> keep_version(VersionFolder& versions, const std::filesystem::path& source,
                                           const VersionToKeep& keep);

// The version that already is `source`: the same file under a second name, or (`or_same_bytes`)
// a copy of the same bytes. None where no version is.
std::optional<Version> version_that_is(const VersionFolder& versions, const std::filesystem::path& source,
                                       bool or_same_bytes);

// Pins a version by renaming it; returns its new path.
Result<std::filesystem::path> pin_version(const Version& version);

// Lets go the versions that are no longer kept (store/versions.h), and then the oldest unpinned
// ones while the folder is over its budget for a data file of `data_size` bytes. `now` is the
// local time as "YYYYMMDD-HHMMSS". Removes what was left of copies cut short by a crash. A
// version that cannot be removed stays until the next save.
void prune_versions(const VersionFolder& versions, std::uint64_t data_size, std::string_view now);

// How much of a version a listing reads for its first titles.
inline constexpr std::size_t version_head_bytes = std::size_t{64} << 10;
// The first titles (version_titles_shown) of a list's text, as far as its head lets them be read:
// the records' titles in order, "" for a record without one; fewer where the head ends or the
// text breaks off.
std::vector<std::string> titles_at_head(const ReadPiece& read, std::size_t expected_size);

// The number of records of a file that the program would load; none for any other file.
std::optional<std::uint64_t> records_in(const std::filesystem::path& file);

// True when the two files hold the same bytes, compared a piece at a time. A file that cannot be
// read is no match.
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace store
