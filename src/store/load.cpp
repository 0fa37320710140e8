// Start-up's read of the data file. A file that is there but cannot be loaded (refused, unreadable,
// too large, a list too long or too big for memory) is first kept under a name that no save
// touches: the saves that follow would otherwise replace it, and the records in it with it.

#include <cstdint>
#include <new>
#include <string_view>

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "store/envelope_pieces.h"
#include "store/store.h"
#include "store/versions_keeping.h"

namespace store {

namespace {

namespace fs = std::filesystem;

fs::path kept_name_prefix(const fs::path& data_file) {
    fs::path prefix = data_file.filename();
    prefix += ".rejected-";
    return prefix;
}

// Where a copy is made before it is whole and on the disk; a crash may leave it behind.
fs::path partial_copy(const fs::path& data_file) {
    fs::path partial = data_file;
    partial += ".rejected.tmp";
    return partial;
}

using KeptAs = KeptFile::As;

// A file kept at an earlier start that is this very file: the same file under a second name, or
// a copy with the same bytes. One is enough.
std::optional<KeptFile> kept_before(const fs::path& data_file) {
    const auto identity = platform::file_identity(data_file);
    if (!identity)
        return std::nullopt;
    const fs::path prefix = kept_name_prefix(data_file);
    for (const fs::path& name : platform::folder_entries(data_file.parent_path())) {
        if (!name.native().starts_with(prefix.native()))
            continue;
        const fs::path candidate = data_file.parent_path() / name;
        const auto other = platform::file_identity(candidate);
        if (!other || other->size != identity->size)
            continue;
        if (other->same_file(*identity))
            return KeptFile{candidate, KeptAs::second_name, std::nullopt};
        if (same_bytes(data_file, candidate))
            return KeptFile{candidate, KeptAs::copy, std::nullopt};
    }
    return std::nullopt;
}

using NameGiver = Result<void> (*)(const fs::path& from, const fs::path& to);

// Gives `from` the name `base`, else `base`-2, -3...: never the name of another file.
Result<fs::path> under_free_name(const fs::path& from, const fs::path& base, NameGiver give_name) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        fs::path name = base;
        // Piece by piece: g++ 12 takes `"-" + std::string&&`, which prepends in place, for a
        // copy that may overlap (-Wrestrict), though a literal never lies in the string.
        if (attempt > 1) {
            name += "-";
            name += std::to_string(attempt);
        }
        if (platform::file_exists(name))
            continue;
        const Result<void> named = give_name(from, name);
        if (named)
            return name;
        if (platform::file_exists(name))
            continue;  // taken meanwhile
        return Failure{named.error()};
    }
    return Failure{""};  // every name taken: no reason of the system's
}

// Keeps the file as "<name>.rejected-<date>-<time>", never over another file. A copy of its own,
// made under another name and put on the disk before it takes this one, so that a crash leaves no
// part of a copy under it; where no copy can be made (no room, no read access), a second name of
// the file, which needs neither; else the file itself, moved there.
Result<KeptFile> keep_aside(const fs::path& data_file) {
    const platform::HoldStops copy_under_way;
    const fs::path folder = data_file.parent_path();
    fs::path base = data_file;
    base += ".rejected-" + platform::local_time_stamp();
    KeptFile kept;
    const fs::path partial = partial_copy(data_file);
    Result<void> copied = platform::copy_file(data_file, partial, platform::CopyMode::fail_if_exists);
    if (copied) {
        Result<fs::path> named = under_free_name(partial, base, platform::rename_to_new_name);
        if (named) {
            kept = KeptFile{*named, KeptAs::copy, std::nullopt};
        } else {
            (void)platform::remove_file(partial);
            copied = Failure{named.error()};
        }
    }
    if (!copied) {
        kept.why_no_copy = copied.error();
        if (Result<fs::path> linked = under_free_name(data_file, base, platform::link_file)) {
            kept.file = *linked;
            kept.as = KeptAs::second_name;
        } else if (Result<fs::path> moved = under_free_name(data_file, base, platform::rename_to_new_name)) {
            kept.file = *moved;
            kept.as = KeptAs::moved;
        } else {
            return Failure{moved.error()};
        }
    }
    // The next save flushes this folder too; a failure here costs at most a copy made again.
    (void)platform::flush_folder(folder);
    return kept;
}

// Keeps the file that was not loaded, once: a file kept at an earlier start is not kept again.
void keep_unloaded(Unloaded& unloaded, Session& session) {
    if (std::optional<KeptFile> kept = kept_before(unloaded.data_file)) {
        unloaded.kept = std::move(kept);
    } else if (Result<KeptFile> made = keep_aside(unloaded.data_file)) {
        unloaded.kept = std::move(*made);
    } else {
        unloaded.keep_failed = made.error();
        session.data_file_must_stay = true;
    }
}

DataFileRead read_opened(DataFileRead result, platform::OpenedFile& file) {
    using Outcome = DataFileRead::Outcome;
    // Piece by piece: the text of a long list is never held beside its records.
    std::size_t read_so_far = 0;
    bool grew_too_large = false;
    EnvelopeRead read = read_envelope_in_pieces(
        [&](char* into, std::size_t room) -> Result<std::size_t> {
            Result<std::size_t> got = platform::read_piece(file.file, into, room);
            if (got && (read_so_far += *got) > max_data_file_size) {
                grew_too_large = true;
                return Failure{"the file grew past the limit"};
            }
            return got;
        },
        static_cast<std::size_t>(file.size));
    if (grew_too_large) {
        result.outcome = Outcome::too_large;
    } else if (read.out_of_memory) {
        result.outcome = Outcome::out_of_memory;
    } else if (read.unreadable) {
        result.outcome = Outcome::unreadable;
        result.read_error = *read.unreadable;
    } else if (read.too_many_records) {
        result.outcome = Outcome::too_many_records;
    } else if (!read.envelope) {
        result.outcome = read.blank ? Outcome::blank : Outcome::refused;
    } else {
        result.outcome = Outcome::read;
        result.envelope = std::move(*read.envelope);
    }
    return result;
}

// A version pinned, or its own place where it cannot be (it is there still, and the next start
// pins it again).
fs::path pinned(const Version& version) {
    Result<fs::path> pinned = pin_version(version);
    return pinned ? *pinned : version.file;
}

// Where this start has no list to load, the list an earlier run left is pinned as a version, so
// that the saves of this run, which replace the backup, cannot lose it: the backup, or else the
// newest version that holds a list. A backup that holds no list is the copy of a data file that
// was not loaded, kept aside by the start that found it. Where the backup can be kept nowhere, no
// save of this run replaces it.
std::optional<EarlierList> pin_earlier_list(const fs::path& data_file, Session& session) {
    const platform::HoldStops keeping;
    const fs::path backup = backup_file_path(data_file);
    if (platform::is_regular_file(backup)) {
        if (const std::optional<std::uint64_t> records = records_in(backup)) {
            VersionFolder versions = read_versions(data_file);
            if (std::optional<Version> already = version_that_is(versions, backup, true))
                return EarlierList{pinned(*already), true};
            if (Result<fs::path> kept =
                    keep_version(versions, backup, {VersionWhy::earlier_backup, true, records}))
                return EarlierList{*kept, true};
            session.keep_earlier_backup = true;
            return EarlierList{backup, false};
        }
    }
    for (const Version& version : versions_of(data_file))
        if (version.records)
            return EarlierList{pinned(version), true};
    return std::nullopt;
}

}  // namespace

Loaded load_session() {
    return load_session(data_file_path());
}

Loaded load_session(const fs::path& data_file) {
    return session_from_read(read_data_file(data_file));
}

DataFileRead read_data_file(const fs::path& data_file) {
    using Outcome = DataFileRead::Outcome;
    DataFileRead result;
    result.file = data_file;
    platform::OpenedFile file = platform::open_regular_file(data_file, max_data_file_size);
    switch (file.status) {
        case platform::ReadStatus::missing:
            result.outcome = Outcome::missing;
            return result;
        case platform::ReadStatus::not_a_file:
            result.outcome = Outcome::not_a_file;
            return result;
        case platform::ReadStatus::too_large:
            result.outcome = Outcome::too_large;
            return result;
        case platform::ReadStatus::failed:
            result.outcome = Outcome::unreadable;
            result.read_error = file.error;
            return result;
        case platform::ReadStatus::read:
            break;
    }
    result.identity = file.identity;
    // Memory running out anywhere in the read is a refusal of the file, never an exception that
    // leaves this thread.
    try {
        result = read_opened(std::move(result), file);
    } catch (const std::bad_alloc&) {
        result.envelope = DataEnvelope{};
        result.outcome = Outcome::out_of_memory;
    }
    platform::close_file(file.file);
    return result;
}

Loaded session_from_read(DataFileRead read) {
    using Outcome = DataFileRead::Outcome;
    // Part of a copy that a crash cut short, of no use to anyone.
    (void)platform::remove_file(partial_copy(read.file));
    Loaded loaded;
    Session& session = loaded.session;
    if (read.outcome == Outcome::missing) {
        loaded.earlier_list = pin_earlier_list(read.file, session);
        return loaded;
    }
    if (read.outcome == Outcome::read) {
        session.document = std::move(read.envelope);
        session.data_file_seen = read.identity ? read.identity : platform::file_identity(read.file);
        session.records_on_disk = session.document.items.size();
        session.loaded_file_on_disk = true;
        return loaded;
    }
    Unloaded unloaded;
    unloaded.why = read.outcome;
    unloaded.data_file = read.file;
    unloaded.read_error = std::move(read.read_error);
    // An empty file holds nothing to keep; what is no regular file holds nothing of the user's,
    // and nothing that may be read without blocking.
    if (read.outcome != Outcome::blank && read.outcome != Outcome::not_a_file)
        keep_unloaded(unloaded, session);
    // What the data file is now, kept aside or not: the saves replace it without keeping it again.
    session.data_file_seen = platform::file_identity(read.file);
    loaded.earlier_list = pin_earlier_list(read.file, session);
    loaded.unloaded = std::move(unloaded);
    return loaded;
}

}  // namespace store
