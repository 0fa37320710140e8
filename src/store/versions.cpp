// Earlier versions of the data file: their names, keeping, pinning, pruning, listing and
// restoring (store/versions.h).

#include "store/versions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <utility>

#include "platform/files.h"
#include "platform/system.h"
#include "store/json_pull.h"
#include "store/store.h"
#include "store/versions_keeping.h"

namespace store {

namespace {

namespace fs = std::filesystem;

// Earlier lists live as ordinary files in a folder beside the data file, and all that is recorded
// about one (number, time, reason, record count, pin) stands in its file name, so there is no
// index to fall out of step. read_versions turns the folder into a scan, newest first, which
// keep_version extends and version_that_is and prune_versions work from. file_name and
// version_named are the two directions of one format and must change together. Listing opens only
// the head of a file for its titles, while restoring reads the whole file through the strict
// reader and hands the list to put_list as a single change.
constexpr const char* partial_suffix = ".partial";

struct WhyName {
    VersionWhy why;
    const char* name;
};
// These spellings are on users' disks: a version whose reason is no longer in this table is not
// recognised, and so is neither listed nor pruned. A name must hold no dot, since version_named
// splits at dots.
constexpr WhyName why_names[] = {
    {VersionWhy::saved, "saved"},
    {VersionWhy::loaded, "loaded"},
    {VersionWhy::before_clear, "before-clear"},
    {VersionWhy::earlier_backup, "backup"},
    {VersionWhy::other_program, "other-program"},
};

const char* name_of(VersionWhy why) {
    for (const WhyName& row : why_names)
        if (row.why == why)
            return row.name;
    // Reached only for a value without a row above; such a version reads back as saved.
    return "saved";
}

std::optional<VersionWhy> why_named(std::string_view name) {
    for (const WhyName& row : why_names)
        if (name == row.name)
            return row.why;
    return std::nullopt;
}

// A name of ours is ASCII: anything else is some other file.
std::optional<std::string> ascii(const fs::path& name) {
    std::string text;
    for (const auto unit : name.native()) {
        // Path units are wide characters on Windows and bytes elsewhere. A negative char becomes a
        // huge number here, so the one test below refuses it too.
        const auto code = static_cast<std::uint32_t>(unit);
        if (code == 0 || code > 0x7F)
            return std::nullopt;
        text += static_cast<char>(code);
    }
    return text;
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(
                                text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> decimal(std::string_view text) {
    // Nineteen digits are at most 9999999999999999999, which fits in 64 bits; twenty could
    // overflow the sum below.
    if (!all_digits(text) || text.size() > 19)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

std::string file_name(std::uint64_t number, std::string_view stamp, const VersionToKeep& keep) {
    char head[32];
    // Six digits is a minimum width, not a limit: number 1234567 simply gives a longer name, which
    // is why version_named looks for the dash instead of counting to it. The longest number, 20
    // digits, still fits in head with its dash and terminator.
    std::snprintf(head, sizeof head, "%06llu-", static_cast<unsigned long long>(number));
    std::string name = head;
    name += stamp;
    name += '.';
    name += name_of(keep.why);
    name += '.';
    // An unknown count is written as x, which stays distinct from a list known to hold 0 records.
    name += keep.records ? std::to_string(*keep.records) : "x";
    if (keep.pinned)
        name += ".pinned";
    return name + ".json";
}

// "000042-20270105-142930.saved.500.json", "...x.pinned.json": the parts of a version's name.
std::optional<Version> version_named(const fs::path& folder, const fs::path& name) {
    const std::optional<std::string> text = ascii(name);
    if (!text || !text->ends_with(".json"))
        return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view rest(*text);
    rest.remove_suffix(5);
    // Each round takes the text before the next dot and drops it with its dot; what follows the
    // last dot is added after the loop. "000042-20270105-142930.saved.500.pinned" gives four
    // parts. They are views into `text`, which must outlive them.
    for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1))
        parts.push_back(rest.substr(0, dot));
    parts.push_back(rest);
    if (parts.size() != 3 && !(parts.size() == 4 && parts[3] == "pinned"))
        return std::nullopt;
    // NUMBER-YYYYMMDD-HHMMSS
    const std::string_view head = parts[0];
    const std::size_t dash = head.find('-');
    // From the first dash on there must be 16 characters: dash, 8 of date, dash, 6 of time. For
    // "000042-20270105-142930" the first dash is at 6, the length is 22 and the second dash is at
    // 15. The length is tested first, so that the index and the substr calls below stay within the
    // text.
    if (dash == std::string_view::npos || head.size() != dash + 16 || head[dash + 9] != '-')
        return std::nullopt;
    const std::string_view date = head.substr(dash + 1, 8), time = head.substr(dash + 10, 6);
    const std::optional<std::uint64_t> number = decimal(head.substr(0, dash));
    const std::optional<VersionWhy> why = why_named(parts[1]);
    const std::optional<std::uint64_t> records = decimal(parts[2]);
    // A count that is no number is accepted only as the exact x that file_name writes.
    if (!number || !why || !all_digits(date) || !all_digits(time) || (!records && parts[2] != "x"))
        return std::nullopt;
    Version version;
    version.file = folder / name;
    version.number = *number;
    // Kept as text in the form of the name, so that pin_version can write the same stamp back and
    // seconds_of can read it.
    version.kept_at = std::string(head.substr(dash + 1));
    version.why = *why;
    version.pinned = parts.size() == 4;
    version.records = records;
    return version;
}

}  // namespace

VersionFolder read_versions(const fs::path& data_file) {
    VersionFolder scan;
    scan.folder = versions_folder(data_file);
    std::vector<std::pair<Version, platform::FileIdentity>> found;
    for (const fs::path& name : platform::folder_entries(scan.folder)) {
        if (name.native().ends_with(fs::path(partial_suffix).native())) {
            // What a broken-off copy left behind; it is never offered as a version, only handed to
            // prune_versions for removal.
            scan.partials.push_back(scan.folder / name);
            continue;
        }
        std::optional<Version> version = version_named(scan.folder, name);
        if (!version)
            continue;
        const auto identity = platform::file_identity(version->file);
        // A file that vanished since the folder was listed, or a folder that bears a version's
        // name, is passed over.
        if (!identity || !identity->regular)
            continue;
        version->size = identity->size;
        found.emplace_back(std::move(*version), *identity);
    }
    // The number decides, not the time, so a clock set back does not reorder versions.
    // keep_version relies on the highest number being at the front, and prune_versions on newest
    // first.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first.number > b.first.number; });
    // Sorted as pairs, then split: versions[i] and identities[i] must describe the same file from
    // here on.
    for (auto& [version, identity] : found) {
        scan.versions.push_back(std::move(version));
        scan.identities.push_back(identity);
    }
    return scan;
}

namespace {

// "YYYYMMDD-HHMMSS", local time, as seconds; none for a time the system cannot place.
std::optional<std::time_t> seconds_of(std::string_view stamp) {
    if (stamp.size() != 15 || stamp[8] != '-' || !all_digits(stamp.substr(0, 8)) ||
        !all_digits(stamp.substr(9)))
        return std::nullopt;
    // The check above leaves only digits in these places, at most four at a time, so decimal has a
    // value to give and it fits an int.
    const auto part = [&](std::size_t at, std::size_t length) {
        return static_cast<int>(*decimal(stamp.substr(at, length)));
    };
    std::tm local{};
    // std::tm counts years from 1900 and months from 0: "20270105" becomes year 127, month 0, day
    // 5.
    local.tm_year = part(0, 4) - 1900;
    local.tm_mon = part(4, 2) - 1;
    local.tm_mday = part(6, 2);
    local.tm_hour = part(9, 2);
    local.tm_min = part(11, 2);
    local.tm_sec = part(13, 2);
    // Leaves it to the system to find out whether summer time was in force at that moment; a fixed
    // 0 or 1 could shift the result by an hour.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return seconds;
}

// Reads no more than `limit` bytes of the file; then the text seems to end.
struct HeadReader {
    platform::ReadHandle file;
    std::size_t left;
    Result<std::size_t> operator()(char* into, std::size_t room) {
        // Zero bytes means the end of the text, so the JSON reader meets a cut list as one that
        // stops there, and the titles already read remain.
        if (left == 0)
            return std::size_t{0};
        Result<std::size_t> got = platform::read_piece(file, into, std::min(room, left));
        // Counts what arrived rather than what was asked for, as a read may give less.
        if (got)
            left -= *got;
        return got;
    }
};

// A record's title, in either form ("" for a record without one, as it reads); false where the
// text ends or fails first.
bool record_title(JsonPull& json, std::vector<std::string>& titles) {
    std::string title;
    if (json.peek() == JsonKind::object) {
        if (!json.open_object())
            return false;
        std::string_view name;
        while (json.next_member(name)) {
            // A title that is not a string is skipped like an unknown member, and the record then
            // counts as one with an empty title.
            if (name == "title" && json.peek() == JsonKind::string) {
                if (!json.string(title))
                    return false;
            } else if (!json.skip_value()) {
                return false;
            }
        }
    } else {
        if (!json.open_array())
            return false;
        // In the array form the title is the element at position 1; the others are skipped,
        // however many follow.
        for (int element = 0; json.next_element(); ++element) {
            if (element == 1 && json.peek() == JsonKind::string) {
                if (!json.string(title))
                    return false;
            } else if (!json.skip_value()) {
                return false;
            }
        }
    }
    // The loops above end both at the closing bracket and at an error. Only this tells them apart,
    // and keeps a record cut off halfway from adding a title.
    if (json.failed())
        return false;
    titles.push_back(std::move(title));
    return true;
}

void titles_of_items(JsonPull& json, std::vector<std::string>& titles) {
    if (!json.open_array())
        return;
    // The count is tested before the next element is asked for, so nothing is read past the last
    // title wanted.
    while (titles.size() < version_titles_shown && json.next_element())
        if (!record_title(json, titles))
            return;
}

}  // namespace

// Works in one forward pass and reports no error: text that is damaged, cut short or of another
// shape gives the titles found up to that point, perhaps none.
std::vector<std::string> titles_at_head(const ReadPiece& read, std::size_t expected_size) {
    std::vector<std::string> titles;
    JsonPull json(read, expected_size);
    if (json.peek() == JsonKind::object) {
        std::string_view name;
        if (json.open_object()) {
            while (json.next_member(name)) {
                if (name == "items") {
                    titles_of_items(json, titles);
                    // Members after the items are never looked at; those before them have to be
                    // read through to get here.
                    break;
                }
                if (!json.skip_value())
                    break;
            }
        }
    } else if (json.open_array()) {
        // In the array form the items are the element at position 2, so the two before it are
        // skipped and the loop ends without asking for a fourth.
        for (int element = 0; element < 3 && json.next_element(); ++element)
            if (element == 2)
                titles_of_items(json, titles);
            else if (!json.skip_value())
                break;
    }
    return titles;
}

namespace {

// The first titles of a list, from its first kilobytes: a long list is never read whole.
std::vector<std::string> first_titles(const fs::path& file) {
    // No size limit is needed, since HeadReader bounds what is read whatever the file's length.
    platform::OpenedFile opened = platform::open_regular_file(file, SIZE_MAX);
    if (opened.status != platform::ReadStatus::read)
        return {};
    HeadReader head{opened.file, version_head_bytes};
    // Holds `head` by reference, so that the count of bytes left runs on from one call to the
    // next; a copy would start it anew.
    const ReadPiece read = [&head](char* into, std::size_t room) { return head(into, room); };
    std::vector<std::string> titles = titles_at_head(read, std::min<std::uint64_t>(opened.size, head.left));
    platform::close_file(opened.file);
    return titles;
}

// Gives `to` the bytes of `from` under the name `partial` first, so that no part of a copy ever
// stands under a version's name.
Result<void> copy_in_whole(const fs::path& from, const fs::path& partial) {
    (void)platform::remove_file(partial);
    // The copy refuses an existing target, so a partial left by an earlier attempt has to be
    // removed first.
    return platform::copy_file(from, partial, platform::CopyMode::fail_if_exists);
}

}  // namespace

fs::path versions_folder(const fs::path& data_file) {
    fs::path folder = data_file;
    // += adds to the name itself, where / would go into a folder: "app_data.json" gives
    // "app_data.json.versions" beside it.
    folder += ".versions";
    return folder;
}

std::vector<Version> versions_of(const fs::path& data_file) {
    return read_versions(data_file).versions;
}

std::vector<Version> list_versions(const fs::path& data_file) {
    std::vector<Version> versions = versions_of(data_file);
    // Only a version with a known record count is opened; one marked x keeps an empty list of
    // titles.
    for (Version& version : versions)
        if (version.records)
            version.first_titles = first_titles(version.file);
    return versions;
}

// Needs a scan of the folder made before, and keeps it current. The source stays in place. An
// empty reason in the failure means that all the names tried were taken, which the save outcomes
// tell apart from a system error.
Result<fs::path> keep_version(VersionFolder& versions, const fs::path& source, const VersionToKeep& keep) {
    const fs::path& folder = versions.folder;
    const auto identity = platform::file_identity(source);
    if (!identity)
        return Failure{"файл не найден"};
    if (Result<void> made = platform::create_directories(folder); !made)
        return Failure{made.error()};
    // One more than the newest: 43 after 42, and 1 in an empty folder.
    std::uint64_t number = versions.versions.empty() ? 1 : versions.versions.front().number + 1;
    const std::string stamp = platform::local_time_stamp();
    // Adds the new version to the front of both lists, where its higher number belongs, so that
    // later steps of the same save see it without scanning again.
    const auto kept = [&](const fs::path& name, const platform::FileIdentity& as) -> fs::path {
        std::optional<Version> version = version_named(folder, name.filename());
        if (version) {
            version->size = as.size;
            versions.versions.insert(versions.versions.begin(), std::move(*version));
            versions.identities.insert(versions.identities.begin(), as);
        }
        return name;
    };
    // A second name first: no time, no room; a crash leaves it whole or absent. Where the file
    // system has none, a copy, put on the disk under a partial name and then renamed.
    std::optional<fs::path> partial;
    // A taken name moves on to the next number under the same time stamp; a hundred tries bound
    // the loop.
    for (int attempt = 0; attempt < 100; ++attempt, ++number) {
        const fs::path name = folder / file_name(number, stamp, keep);
        // Once a partial copy exists, linking is not tried again: later rounds only look for a
        // free name to give that copy.
        if (!partial) {
            // The version is then the same file as the source, so it has the source's identity. It
            // stays an earlier version only because a save renames a new file over the data file;
            // writing into that file in place would change both.
            const Result<void> linked = platform::link_file(source, name);
            if (linked)
                return kept(name, *identity);
            if (platform::file_exists(name))
                continue;  // another copy of the program kept one meanwhile
            partial = folder / (file_name(number, stamp, keep) + partial_suffix);
            if (Result<void> copied = copy_in_whole(source, *partial); !copied) {
                (void)platform::remove_file(*partial);
                return Failure{copied.error()};
            }
        }
        // When this fails because the name has been taken, the loop goes on with the next number
        // and the same partial. With any other failure the partial is removed and the reason
        // returned.
        if (const Result<void> named = platform::rename_to_new_name(*partial, name); named) {
            (void)platform::flush_folder(folder);
            // A copy is a file of its own, so its identity is read afresh; the source's serves
            // only where that cannot be read.
            return kept(name, platform::file_identity(name).value_or(*identity));
        } else if (!platform::file_exists(name)) {
            (void)platform::remove_file(*partial);
            return Failure{named.error()};
        }
    }
    if (partial)
        (void)platform::remove_file(*partial);
    return Failure{""};  // every name taken
}

std::optional<Version> version_that_is(const VersionFolder& versions, const fs::path& source,
                                       bool or_same_bytes) {
    const auto identity = platform::file_identity(source);
    if (!identity)
        return std::nullopt;
    // Goes newest first, so the newest match is returned. The identity finds a second name of the
    // source at no cost; contents are compared only on request, and only where the sizes agree.
    for (std::size_t i = 0; i < versions.versions.size(); ++i) {
        const platform::FileIdentity& other = versions.identities[i];
        if (other.same_file(*identity) ||
            (or_same_bytes && other.size == identity->size && same_bytes(source, versions.versions[i].file)))
            return versions.versions[i];
    }
    return std::nullopt;
}

Result<fs::path> pin_version(const Version& version) {
    if (version.pinned)
        return version.file;
    // The pin is part of the name, so pinning is a rename. Number, stamp, reason and count are
    // carried over, and the version keeps its place in the order. A scan made earlier still holds
    // the old name.
    VersionToKeep keep{version.why, true, version.records};
    const fs::path pinned = version.file.parent_path() / file_name(version.number, version.kept_at, keep);
    if (Result<void> renamed = platform::rename_to_new_name(version.file, pinned); !renamed)
        return Failure{renamed.error()};
    (void)platform::flush_folder(version.file.parent_path());
    return pinned;
}

// The scan must be newest first and include whatever this save has just kept. `now` has the same
// form as the stamps in the names.
void prune_versions(const VersionFolder& scan, std::uint64_t data_size, std::string_view now) {
    for (const fs::path& partial : scan.partials)
        (void)platform::remove_file(partial);
    const std::optional<std::time_t> now_seconds = seconds_of(now);
    const auto young = [&](const Version& version) {
        const std::optional<std::time_t> kept = seconds_of(version.kept_at);
        // A time that cannot be read counts as young, so doubt keeps the version. So does a stamp
        // later than now, whose difference is negative.
        return !now_seconds || !kept ||
               *now_seconds - *kept < std::time_t{loaded_versions_days} * 24 * 60 * 60;
    };
    // Which are kept, newest first; the newest list that a run loaded is never let go.
    std::vector<bool> kept(scan.versions.size(), false);
    std::optional<std::size_t> latest_loaded;
    std::size_t unpinned = 0;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < scan.versions.size(); ++i) {
        const Version& version = scan.versions[i];
        if (version.pinned) {
            kept[i] = true;
        } else {
            // Pinned versions take no place in this count, but loaded ones do, even those that are
            // kept for their age anyway.
            kept[i] = ++unpinned <= versions_kept;
            if (version.why == VersionWhy::loaded) {
                // The first one met is the newest, given the order of the scan.
                if (!latest_loaded)
                    latest_loaded = i;
                kept[i] = kept[i] || *latest_loaded == i || young(version);
            }
        }
        if (kept[i])
            bytes += version.size;
    }
    // Over the budget, the oldest unpinned go first.
    const std::uint64_t budget = versions_budget(data_size);
    // Runs from the last index down to 0. With a budget of 100 and unpinned sizes 60, 50 and 30,
    // newest first, the total of 140 falls to 110 and then to 60. Pinned versions and the newest
    // loaded one count towards the total but are passed over, so it can stay above the budget. A
    // loaded version kept only for its age can go here.
    for (std::size_t i = scan.versions.size(); i-- > 0 && bytes > budget;) {
        if (kept[i] && !scan.versions[i].pinned && latest_loaded != i) {
            kept[i] = false;
            bytes -= scan.versions[i].size;
        }
    }
    // Not flushed: a version that comes back after a power cut is let go by the next save.
    for (std::size_t i = 0; i < scan.versions.size(); ++i)
        if (!kept[i])
            (void)platform::remove_file(scan.versions[i].file);
}

// Loads the whole list through the strict reader, so a file has a count only where it could also
// be restored.
std::optional<std::uint64_t> records_in(const fs::path& file) {
    DataFileRead read = read_data_file(file);
    if (read.outcome != DataFileRead::Outcome::read)
        return std::nullopt;
    return read.envelope.items.size();
}

// True only when both files were read to their ends and agree. False also covers a file that
// cannot be opened or read and a lack of memory, so it does not prove a difference.
bool same_bytes(const fs::path& a, const fs::path& b) {
    constexpr std::size_t piece = std::size_t{1} << 20;
    const std::unique_ptr<char[]> ours(new (std::nothrow) char[piece]);
    const std::unique_ptr<char[]> theirs(new (std::nothrow) char[piece]);
    if (!ours || !theirs)
        return false;
    platform::OpenedFile first = platform::open_regular_file(a, SIZE_MAX);
    if (first.status != platform::ReadStatus::read)
        return false;
    platform::OpenedFile second = platform::open_regular_file(b, SIZE_MAX);
    bool same = second.status == platform::ReadStatus::read && second.size == first.size;
    // Fills the whole piece unless the file ends, because a single read may give less than asked,
    // and the two files could otherwise be compared at different offsets.
    const auto read_up_to = [](platform::ReadHandle file, char* into,
                               std::size_t size) -> Result<std::size_t> {
        std::size_t got = 0;
        while (got < size) {
            Result<std::size_t> part = platform::read_piece(file, into + got, size - got);
            if (!part)
                return part;
            if (*part == 0)
                break;
            got += *part;
        }
        return got;
    };
    while (same) {
        const Result<std::size_t> got = read_up_to(first.file, ours.get(), piece);
        const Result<std::size_t> got_too = read_up_to(second.file, theirs.get(), piece);
        // The amounts are compared before the bytes, so memcmp stays within what both reads
        // filled. Two equal files of 1.5 MiB take three rounds: 1 MiB, 0.5 MiB, then 0, which ends
        // the loop. Going on to that 0 also notices a file that grew after it was opened.
        same = got && got_too && *got == *got_too && std::memcmp(ours.get(), theirs.get(), *got) == 0;
        if (same && *got == 0)
            break;
    }
    platform::close_file(first.file);
    // Only a file that was opened has a handle to close; the first one surely was, as the function
    // returns early otherwise.
    if (second.status == platform::ReadStatus::read)
        platform::close_file(second.file);
    return same;
}

// The version's file is only read, and the session changes only at put_list, so every other
// outcome leaves the list and its undo steps as they were.
RestoreOutcome restore_version(Session& session, const Version& version) {
    using Outcome = DataFileRead::Outcome;
    DataFileRead read = read_data_file(version.file);
    switch (read.outcome) {
        case Outcome::read:
            break;
        case Outcome::missing:
        case Outcome::unreadable:
            return RestoreOutcome{Restored::unreadable, std::move(read.read_error)};
        default:
            return RestoreOutcome{Restored::not_a_list, {}};
    }
    // Tested before anything is changed: restoring the list already shown leaves no undo step and
    // nothing new to save.
    if (read.envelope.items == session.document.items)
        return RestoreOutcome{Restored::same_list, {}};
    put_list(session, std::move(read.envelope.items), read.envelope.next_id);
    return RestoreOutcome{};
}

// Removes a pinned version as readily as any other. Where the version is a second name of another
// file, that file keeps its contents under its own name. Scans made before still list it.
Result<void> remove_version(const Version& version) {
    if (Result<void> removed = platform::remove_file(version.file); !removed)
        return removed;
    (void)platform::flush_folder(version.file.parent_path());
    return {};
}

}  // namespace store
