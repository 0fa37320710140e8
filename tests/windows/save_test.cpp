// The save on Windows: the system's own texts and codes in its messages, files held or marked
// read-only (a held data file kept as a version all the same), and the data file beside the
// executable wherever that lies.

#include <vector>

#include "platform/fault_injection.h"
#include "platform/system.h"
#include "platform/windows_calls.h"
#include "store/store.h"
#include "store/versions_keeping.h"
#include "support.h"
#include "ui/words.h"

namespace {

class WindowsSave : public TempFolder {
  protected:
    void TearDown() override {
        platform::set_fault_plan({});
        store::override_data_dir_for_tests(std::nullopt);
        TempFolder::TearDown();
    }

    fs::path data() const { return folder / "app_data.json"; }
    fs::path temporary() const { return folder / "app_data.json.tmp"; }
    fs::path backup() const { return folder / "app_data.json.bak"; }

    static store::Session with_title(const std::string& title) {
        store::Session session;
        store::add_record(session, title);
        return session;
    }
};

TEST_F(WindowsSave, FolderWhereNothingCanBeCreatedFailsAtCreation) {
    // The data folder's place is taken by a file: neither the folder nor the file can be made, and
    // the folder's own error says why.
    write_whole(folder / "taken", "x");
    auto saved = store::write_data_file(store::Session{}, folder / "taken" / "app_data.json");
    ASSERT_FALSE(saved.saved());
    EXPECT_EQ(ui::save_failure_text(*saved.failure),
              "создание файла: " + platform::os_error_text(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(read_whole(folder / "taken"), "x");
}

TEST_F(WindowsSave, ReadOnlyDataFileFailsAtTheRenameWithAccessDenied) {
    SKIP_UNDER_WINE("Wine's MoveFileExW replaces a read-only file, Windows refuses it");
    ASSERT_TRUE(store::write_data_file(store::Session{}, data()).saved());
    ASSERT_TRUE(SetFileAttributesW(data().c_str(), FILE_ATTRIBUTE_READONLY));
    const store::Session app = with_title("новая");
    auto saved = store::write_data_file(app, data());
    ASSERT_FALSE(saved.saved());
    EXPECT_EQ(ui::save_failure_text(*saved.failure),
              "замена файла: " + platform::os_error_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(read_whole(data()), store::serialize_envelope(store::DataEnvelope{}));
    EXPECT_EQ(read_whole(temporary()), store::serialize_envelope(app.document));
}

TEST_F(WindowsSave, ReadOnlyBackupIsPassedOverSilently) {
    SKIP_UNDER_WINE("Wine's CopyFileExW overwrites a read-only file, Windows refuses it");
    ASSERT_TRUE(store::write_data_file(store::Session{}, data()).saved());
    write_whole(backup(), "stale");
    ASSERT_TRUE(SetFileAttributesW(backup().c_str(), FILE_ATTRIBUTE_READONLY));
    const store::Session app = with_title("x");
    auto saved = store::write_data_file(app, data());
    ASSERT_TRUE(saved.saved()) << ui::save_failure_text(*saved.failure);
    EXPECT_EQ(read_whole(data()), store::serialize_envelope(app.document));
    EXPECT_EQ(read_whole(backup()), "stale");
}

// A backup that another program holds is given up at once, not tried again for a second as the
// data file's rename is: the save goes on. The attempts are counted by a fault plan that fails
// nothing.
TEST_F(WindowsSave, BackupHeldByAnotherProgramIsGivenUpAtOnce) {
    ASSERT_TRUE(store::write_data_file(store::Session{}, data()).saved());
    write_whole(backup(), "stale");
    HANDLE holder =
        CreateFileW(backup().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    platform::set_fault_plan({{platform::FileCall::rename, 1000, 1, 0}});
    const store::Session app = with_title("x");
    auto saved = store::write_data_file(app, data());
    const int renames = platform::fault_plan_calls();
    platform::set_fault_plan({});
    CloseHandle(holder);
    ASSERT_TRUE(saved.saved()) << ui::save_failure_text(*saved.failure);
    EXPECT_EQ(renames, 2);  // the backup's once, the data file's
    EXPECT_EQ(read_whole(data()), store::serialize_envelope(app.document));
    EXPECT_EQ(read_whole(backup()), "stale");
    EXPECT_FALSE(fs::exists(folder / "app_data.json.bak.tmp"));
}

TEST_F(WindowsSave, DataFileHeldOpenByAnotherProgramFailsAtTheRename) {
    ASSERT_TRUE(store::write_data_file(store::Session{}, data()).saved());
    // Open without delete sharing, as an editor that keeps its file open does.
    HANDLE editor =
        CreateFileW(data().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(editor, INVALID_HANDLE_VALUE);
    const store::Session app = with_title("x");
    auto saved = store::write_data_file(app, data());
    CloseHandle(editor);
    ASSERT_FALSE(saved.saved());
    // A target in use is refused as access denied or as a sharing violation, by system.
    EXPECT_THAT(ui::save_failure_text(*saved.failure),
                AnyOf(Eq("замена файла: " + platform::os_error_text(ERROR_ACCESS_DENIED)),
                      Eq("замена файла: " + platform::os_error_text(ERROR_SHARING_VIOLATION))));
    EXPECT_EQ(read_whole(data()), store::serialize_envelope(store::DataEnvelope{}));
    EXPECT_EQ(read_whole(temporary()), store::serialize_envelope(app.document));
    EXPECT_EQ(read_whole(backup()), store::serialize_envelope(store::DataEnvelope{}));
}

// A data file that another program holds open is still kept as a version before its rename is
// refused: as a second name (Wine links a held file) or, where links fail, as a copy, which reads
// the held file. The save refused again, as the automatic save tries again while the file is held,
// keeps it no second time; once it is let go, the next save replaces it, again without keeping it
// twice, and later saves push that version out as any other.
TEST_F(WindowsSave, DataFileHeldOpenByAnotherProgramIsStillKeptAsAVersion) {
    struct Case {
        const char* name;
        std::vector<platform::FaultRule> plan;
        bool copy;
    };
    const Case cases[] = {
        {"the system's second name", {}, false},
        {"links refused, as by FAT", {{platform::FileCall::link, 1, 1000, ERROR_INVALID_FUNCTION}}, true},
    };
    const auto names = [](const std::vector<store::Version>& versions) {
        std::string all;
        for (const store::Version& version : versions)
            all += platform::display_path(version.file.filename()) + " ";
        return all;
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        const fs::path place = folder / (one.copy ? "copy" : "link");
        fs::create_directories(place);
        store::override_data_dir_for_tests(place);
        const fs::path data_file = place / "app_data.json";
        store::Session session;
        store::add_record(session, "первая");
        ASSERT_TRUE(store::save(session).saved());
        const std::optional<std::string> held_text = read_whole(data_file);

        // Opened without write or delete sharing, as an editor that keeps its file open does.
        HANDLE editor =
            CreateFileW(data_file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(editor, INVALID_HANDLE_VALUE);
        store::add_record(session, "вторая");
        platform::set_fault_plan(one.plan);
        const store::SaveOutcome refused = store::save(session);
        const store::SaveOutcome refused_again = store::save(session);
        platform::set_fault_plan({});
        const std::vector<store::Version> kept = store::list_versions(data_file);
        BY_HANDLE_FILE_INFORMATION held{};
        GetFileInformationByHandle(editor, &held);
        CloseHandle(editor);
        for (const store::SaveOutcome* outcome : {&refused, &refused_again}) {
            ASSERT_FALSE(outcome->saved());
            EXPECT_THAT(ui::save_failure_text(*outcome->failure),
                        AnyOf(Eq("замена файла: " + platform::os_error_text(ERROR_ACCESS_DENIED)),
                              Eq("замена файла: " + platform::os_error_text(ERROR_SHARING_VIOLATION))));
            EXPECT_FALSE(outcome->version_not_kept);
        }
        EXPECT_EQ(read_whole(data_file), held_text);
        EXPECT_EQ(kept.size(), 1u) << names(kept);
        ASSERT_FALSE(kept.empty());
        const store::Version& version = kept.back();
        EXPECT_EQ(read_whole(version.file), held_text);
        EXPECT_EQ(version.why, store::VersionWhy::saved);
        EXPECT_FALSE(version.pinned);
        EXPECT_EQ(store::read_versions(data_file).partials.size(), 0u);
        const bool linked = platform::file_identity(version.file)->same_file(platform::identity_of(held));
        EXPECT_EQ(held.nNumberOfLinks, linked ? 2u : 1u);
        if (one.copy)
            EXPECT_FALSE(linked);
        else if (running_under_wine())
            EXPECT_TRUE(linked);

        ASSERT_TRUE(store::save(session).saved());
        EXPECT_EQ(read_whole(data_file), store::serialize_envelope(session.document));
        EXPECT_EQ(store::list_versions(data_file).size(), 1u) << names(store::list_versions(data_file));
        for (std::size_t later = 0; later < store::versions_kept; ++later) {
            store::add_record(session, "ещё " + std::to_string(later));
            const store::SaveOutcome saved = store::save(session);
            ASSERT_TRUE(saved.saved()) << ui::save_failure_text(*saved.failure);
            EXPECT_FALSE(saved.version_not_kept);
        }
        EXPECT_EQ(store::list_versions(data_file).size(), store::versions_kept);
        EXPECT_FALSE(fs::exists(version.file));
    }
}

// The helper saves the default state beside itself: the data folder is the executable's own.
class BesideTheExecutable : public TempFolder {
  protected:
    void expect_saved_beside_helper_in(const fs::path& place) {
        std::error_code error;
        fs::create_directories(place, error);
        ASSERT_FALSE(error) << error.message();
        const fs::path helper = this_executable_folder() / "save_beside.exe";
        ASSERT_TRUE(CopyFileW(helper.c_str(), (place / "save_beside.exe").c_str(), FALSE));

        const auto status = run_and_wait(place / "save_beside.exe");
        ASSERT_TRUE(status.has_value()) << "could not start the helper: " << GetLastError();
        EXPECT_EQ(*status, 0u);
        EXPECT_EQ(read_whole(place / "app_data.json"), store::serialize_envelope(store::DataEnvelope{}));
        EXPECT_FALSE(fs::exists(place / "app_data.json.tmp"));
        EXPECT_FALSE(fs::exists(place / "app_data.json.bak"));
    }
};

TEST_F(BesideTheExecutable, InAFolderWithACyrillicName) {
    expect_saved_beside_helper_in(
        folder / L"\u0414\u0430\u043d\u043d\u044b\u0435 \u0422\u0430\u043c\u0431\u0440\u0438\u043a\u0430");
}

}  // namespace
