// Every file system call of a save and of start-up failing with the errors a full, failing,
// read-only or quota-bound disk gives, at its first and at a later call: what the save or the
// start reports, and what each file holds afterwards, and after a second save on a disk that
// stays broken.

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/system.h"
#include "store/store.h"
#include "temp_folder.h"
#include "ui/words.h"

namespace store {

namespace {

using platform::FileCall;

// The errors by what they mean, in the system's own codes.
enum class Error { no_space, io, access, read_only, quota, interrupted };

std::optional<int> code_of(Error error) {
#ifdef _WIN32
    switch (error) {
        case Error::no_space:
            return ERROR_DISK_FULL;
        case Error::io:
            return ERROR_IO_DEVICE;
        case Error::access:
            return ERROR_ACCESS_DENIED;
        case Error::read_only:
            return ERROR_WRITE_PROTECT;
        case Error::quota:
            return 1295;  // ERROR_DISK_QUOTA_EXCEEDED, which MinGW does not name
        case Error::interrupted:
            return std::nullopt;  // Windows has no interrupted calls
    }
#else
    switch (error) {
        case Error::no_space:
            return ENOSPC;
        case Error::io:
            return EIO;
        case Error::access:
            return EACCES;
        case Error::read_only:
            return EROFS;
        case Error::quota:
            return EDQUOT;
        case Error::interrupted:
            return EINTR;
    }
#endif
    return std::nullopt;
}

const char* name_of(Error error) {
    constexpr const char* names[] = {"NoSpace", "Io", "Access", "ReadOnly", "Quota", "Interrupted"};
    return names[static_cast<int>(error)];
}

const char* name_of(FileCall call) {
    constexpr const char* names[] = {"Open",   "Read", "Create", "Write",      "Flush", "Close",
                                     "Rename", "Link", "Remove", "MakeFolder", "Query", "FlushFolder"};
    return names[static_cast<int>(call)];
}

// What a file holds afterwards: nothing, or one of the texts of the scenario.
enum class Holds { absent, older, old, fresh };

// What happens: a save over an existing data file (which holds `old`, its backup `older`), a save
// into a data folder that is not there yet, or a start with the data file `old`.
enum class Scene { save, save_new_folder, start };

// How a save ends: in failure (the message's prefix), saved, or saved with the text in place but
// the folder not on the disk. How a start that cannot read the file keeps it: as a copy of its
// own, or, where the file cannot be read for a copy either, under a second name.
enum class Ends { failed, saved, saved_not_durable, kept_copy, kept_second_name };

struct Row {
    Scene scene;
    FileCall call;
    int nth;
    bool lasting;   // every matching call from the nth on fails, as on a disk that stays broken
    bool no_links;  // the file system has no hard links: the backup is a copy
    Ends ends;
    const char* prefix;  // a failed save's message, before the system's text
    Holds data, temporary, backup;
};

// A save's calls over an existing data file, in order: remove (a stale partial backup), link (the
// backup's second name), rename (over the backup), create, write..., flush, close, rename (over
// the data file), flush_folder (open the folder, flush it). A start: open, query, read...
const Row rows[] = {
    // The backup cannot be made: the save goes on, the earlier backup stays whole.
    {Scene::save, FileCall::remove, 1, true, false, Ends::saved, "", Holds::fresh, Holds::absent, Holds::old},
    {Scene::save, FileCall::link, 1, true, false, Ends::saved, "", Holds::fresh, Holds::absent,
     Holds::old},  // copied
    {Scene::save, FileCall::rename, 1, false, false, Ends::saved, "", Holds::fresh, Holds::absent,
     Holds::older},
    // The temporary file cannot be made, written or put on the disk: the data file stays.
    {Scene::save, FileCall::create, 1, true, false, Ends::failed, "создание файла: ", Holds::old,
     Holds::absent, Holds::old},
    {Scene::save, FileCall::write, 1, true, false, Ends::failed, "запись: ", Holds::old, Holds::absent,
     Holds::old},
    {Scene::save, FileCall::write, 3, true, false, Ends::failed, "запись: ", Holds::old, Holds::absent,
     Holds::old},
    {Scene::save, FileCall::flush, 1, true, false, Ends::failed, "запись: ", Holds::old, Holds::absent,
     Holds::old},
    {Scene::save, FileCall::close, 1, true, false, Ends::failed, "запись: ", Holds::old, Holds::absent,
     Holds::old},
    // The backup is a copy, which fails: the earlier backup stays whole, the save goes on.
    {Scene::save, FileCall::write, 1, false, true, Ends::saved, "", Holds::fresh, Holds::absent,
     Holds::older},
    {Scene::save, FileCall::flush, 1, false, true, Ends::saved, "", Holds::fresh, Holds::absent,
     Holds::older},
    {Scene::save, FileCall::create, 1, false, true, Ends::saved, "", Holds::fresh, Holds::absent,
     Holds::older},
    {Scene::save, FileCall::write, 1, true, true, Ends::failed, "запись: ", Holds::old, Holds::absent,
     Holds::older},
    // The rename over the data file fails: the new text stays whole beside it.
    {Scene::save, FileCall::rename, 2, false, false, Ends::failed, "замена файла: ", Holds::old, Holds::fresh,
     Holds::old},
    {Scene::save, FileCall::rename, 2, true, false, Ends::failed, "замена файла: ", Holds::old, Holds::fresh,
     Holds::old},
    {Scene::save, FileCall::rename, 1, true, false, Ends::failed, "замена файла: ", Holds::old, Holds::fresh,
     Holds::older},
    // The folder cannot be opened or put on the disk after the rename: the new text is in place,
    // and the save says that a power cut could still bring the old one back.
    {Scene::save, FileCall::flush_folder, 1, true, false, Ends::saved_not_durable, "", Holds::fresh,
     Holds::absent, Holds::old},
#ifndef _WIN32
    {Scene::save, FileCall::flush_folder, 2, true, false, Ends::saved_not_durable, "", Holds::fresh,
     Holds::absent, Holds::old},
#endif
    // The data folder cannot be made: its own error is reported.
    {Scene::save_new_folder, FileCall::make_folder, 1, true, false, Ends::failed,
     "создание файла: ", Holds::absent, Holds::absent, Holds::absent},
    // Start: the file cannot be opened, queried or read; it is kept aside, the start is empty.
    {Scene::start, FileCall::open, 1, true, false, Ends::kept_second_name, "", Holds::old, Holds::absent,
     Holds::absent},
    {Scene::start, FileCall::query, 1, false, false, Ends::kept_copy, "", Holds::old, Holds::absent,
     Holds::absent},
    {Scene::start, FileCall::read, 1, false, false, Ends::kept_copy, "", Holds::old, Holds::absent,
     Holds::absent},
};

struct Case {
    Row row;
    Error error;
};

void PrintTo(const Case& tested, std::ostream* out) {
    *out << name_of(tested.row.call) << " call " << tested.row.nth << " fails with " << name_of(tested.error);
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    const Row& row = info.param.row;
    const char* scene =
        row.scene == Scene::start ? "Start" : (row.scene == Scene::save ? "Save" : "SaveNewFolder");
    return std::string(scene) + (row.no_links ? "Copied" : "") + name_of(row.call) + std::to_string(row.nth) +
           (row.lasting ? "On" : "Once") + name_of(info.param.error);
}

#ifdef _WIN32
// The backup is a copy (see platform::snapshot_file): its calls come before the temporary file's.
constexpr bool backup_is_copied = true;
#else
constexpr bool backup_is_copied = false;
#endif

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const Row& row : rows) {
        if (backup_is_copied && row.call == FileCall::link)
            continue;
        for (Error error :
             {Error::no_space, Error::io, Error::access, Error::read_only, Error::quota, Error::interrupted})
            if (code_of(error))
                cases.push_back({row, error});
    }
    return cases;
}

// The row's call counted where the backup is a copy: the copy's create, write, flush and close
// come first (one each, as the old text is short).
int nth_call(const Row& row) {
    const bool copy_calls = row.call == FileCall::create || row.call == FileCall::write ||
                            row.call == FileCall::flush || row.call == FileCall::close;
    return backup_is_copied && !row.no_links && row.scene == Scene::save && copy_calls ? row.nth + 1
                                                                                       : row.nth;
}

class Faults : public TempFolder, public ::testing::WithParamInterface<Case> {
  protected:
    void TearDown() override {
        platform::set_fault_plan({});
        TempFolder::TearDown();
    }

    static Session with_titles(int count, const std::string& title) {
        Session session;
        for (int i = 0; i < count; ++i)
            add_record(session, title + " " + std::to_string(i));
        return session;
    }

    // A failed save's message as the window words it.
    static std::string message_of(const SaveOutcome& saved) {
        return saved.saved() ? std::string() : ui::save_failure_text(*saved.failure);
    }

    // What `holds` means as bytes, or nullopt for no file.
    std::optional<std::string> expected(Holds holds) const {
        switch (holds) {
            case Holds::absent:
                return std::nullopt;
            case Holds::older:
                return older;
            case Holds::old:
                return old;
            case Holds::fresh:
                return fresh;
        }
        return std::nullopt;
    }

    static std::optional<std::string> contents(const fs::path& file) {
        if (!fs::exists(file))
            return std::nullopt;
        return read_bytes(file);
    }

    // The data, temporary and backup files as they are now.
    std::vector<std::optional<std::string>> all_three(const fs::path& place) const {
        return {contents(place / "app_data.json"), contents(place / "app_data.json.tmp"),
                contents(place / "app_data.json.bak")};
    }

    std::string older, old, fresh;
};

TEST_P(Faults, OutcomeAndFiles) {
    const Row& row = GetParam().row;
    const std::optional<int> code = code_of(GetParam().error);
    const bool interrupted = GetParam().error == Error::interrupted;
    if (interrupted && row.call == FileCall::close)
        GTEST_SKIP() << "an interrupted close is not repeated: the descriptor is gone either way";
        // A call that fails once and is repeated: the outcome is a clean one.
#ifdef _WIN32
    // The data file's rename refused with access denied is tried again (a scanner may hold the
    // file a moment); the backup's is given up at once.
    const bool repeated =
        GetParam().error == Error::access && row.call == FileCall::rename && row.nth == 2 && !row.lasting;
#else
    const bool repeated = interrupted;
#endif

    const fs::path place = row.scene == Scene::save_new_folder ? folder / "new" / "folder" : folder;
    const fs::path data = place / "app_data.json";
    // Enough records for several pieces of the written text, so a later write can fail.
    const Session older_app = with_titles(1, "older");
    const Session old_app = with_titles(2, "old");
    const Session fresh_app = with_titles(15000, "новая запись");
    older = serialize_envelope(older_app.document);
    old = serialize_envelope(old_app.document);
    fresh = serialize_envelope(fresh_app.document);
    if (row.scene != Scene::save_new_folder) {
        ASSERT_TRUE(write_data_file(older_app, data).saved());
        ASSERT_TRUE(write_data_file(old_app, data).saved());
    }

    const int nth = nth_call(row);
    const bool lasting = row.lasting && !interrupted;
    std::vector<platform::FaultRule> plan = {{row.call, nth, lasting ? 1000 : 1, *code}};
    if (row.no_links)
        plan.push_back({FileCall::link, 1, 1000, *code_of(Error::access)});
    platform::set_fault_plan(plan);
    if (row.scene == Scene::start) {
        const Loaded loaded = load_session(data);
        platform::set_fault_plan({});
        const Session& app = loaded.session;
        const std::string said = ui::start_problem_text(loaded);
        if (repeated) {
            EXPECT_EQ(app.document.items, old_app.document.items);
            EXPECT_EQ(said, "");
            EXPECT_EQ(contents(place / "app_data.json.bak"), older);  // a start writes nothing
            return;
        }
        EXPECT_TRUE(app.document.items.empty());
        // Kept under its own name; whole, and still there after saves. A copy where the file can
        // be read for one; else the same file, under a second name, and said so.
        const std::string problem =
            "Файл данных не удалось прочитать (" + platform::os_error_text(*code) + ")";
        const std::string head = row.ends == Ends::kept_copy
                                     ? problem + "; его копия сохранена как "
                                     : problem + "; копию сделать не удалось (" +
                                           platform::os_error_text(*code) + "), у него теперь второе имя ";
        ASSERT_TRUE(said.starts_with(head + "app_data.json.rejected-")) << said;
        const std::string kept_name =
            said.substr(head.size(), said.find_first_of(" ;", head.size()) - head.size());
        const fs::path kept = place / kept_name;
        // The backup of the earlier saves is the last list that was loaded: it is pinned as a
        // version, which the saves of this run leave, and the line says where it is.
        const std::vector<Version> versions = list_versions(data);
        const auto pin =
            std::find_if(versions.begin(), versions.end(), [](const Version& v) { return v.pinned; });
        ASSERT_NE(pin, versions.end());
        const std::string backup_kept =
            "; прежний список сохранён в версиях: " +
            platform::display_path(fs::path("app_data.json.versions") / pin->file.filename()) +
            " (окно «Версии»)";
        ASSERT_TRUE(said.ends_with(backup_kept)) << said;
        EXPECT_EQ(
            said.substr(0, said.size() - backup_kept.size()).ends_with(" (это тот же файл, а не копия)"),
            row.ends == Ends::kept_second_name);
        EXPECT_EQ(platform::file_identity(kept)->same_file(*platform::file_identity(data)),
                  row.ends == Ends::kept_second_name);
        EXPECT_FALSE(fs::exists(place / "app_data.json.rejected.tmp"));
        // Saves of the session this start made, with the user's changes.
        std::optional<std::string> saved_before;
        for (const char* title : {"a", "b"}) {
            Session changed = app;
            changed.document.items = with_titles(1, title).document.items;
            ASSERT_TRUE(write_data_file(changed, data).saved());
            if (saved_before)
                EXPECT_EQ(contents(place / "app_data.json.bak"), saved_before);
            saved_before = contents(data);
        }
        EXPECT_EQ(contents(kept), old);
        EXPECT_EQ(contents(pin->file), older);
        return;
    }

    const auto saved = write_data_file(fresh_app, data);
    const int calls = platform::fault_plan_calls();
    platform::set_fault_plan({});
    ASSERT_GE(calls, nth) << "the call to fail never came";

    if (repeated || row.ends != Ends::failed) {
        ASSERT_TRUE(saved.saved()) << message_of(saved);
        if (row.ends == Ends::saved_not_durable && !repeated) {
            ASSERT_TRUE(saved.not_durable);
            EXPECT_EQ(ui::not_durable_text(*saved.not_durable),
                      "запись папки на диск не удалась (" + platform::os_error_text(*code) +
                          "): при сбое питания может вернуться прежний файл");
        } else {
            EXPECT_EQ(saved.not_durable, std::nullopt);
        }
        EXPECT_EQ(contents(data), fresh);
        EXPECT_EQ(contents(place / "app_data.json.tmp"), std::nullopt);
        const Holds backup =
            row.scene == Scene::save_new_folder ? Holds::absent : (repeated ? Holds::old : row.backup);
        EXPECT_EQ(contents(place / "app_data.json.bak"), expected(backup));
    } else {
        ASSERT_FALSE(saved.saved());
        EXPECT_EQ(message_of(saved), row.prefix + platform::os_error_text(*code));
        EXPECT_EQ(contents(data), expected(row.data));
        EXPECT_EQ(contents(place / "app_data.json.tmp"), expected(row.temporary));
        EXPECT_EQ(contents(place / "app_data.json.bak"), expected(row.backup));
        if (lasting) {
            // The disk stays broken: the next save fails at the same step and changes nothing.
            const auto files = all_three(place);
            plan.front() = {row.call, 1, 1000, *code};
            platform::set_fault_plan(plan);
            const auto again = write_data_file(fresh_app, data);
            platform::set_fault_plan({});
            ASSERT_FALSE(again.saved());
            EXPECT_EQ(message_of(again), message_of(saved));
            EXPECT_EQ(all_three(place), files);
        }
    }
    EXPECT_FALSE(fs::exists(place / "app_data.json.bak.tmp"));

    // The next save, with the disk mended, puts everything right.
    ASSERT_TRUE(write_data_file(fresh_app, data).saved());
    EXPECT_EQ(contents(data), fresh);
    EXPECT_EQ(contents(place / "app_data.json.tmp"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace

}  // namespace store
