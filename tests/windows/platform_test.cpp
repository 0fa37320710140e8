// The Windows operating-system layer: shown paths, the system's error texts, folders, copies and
// the rename that waits out a file held open for a moment.

#include <optional>
#include <thread>

#include "platform/files.h"
#include "platform/system.h"
#include "platform/windows_text.h"
#include "support.h"

namespace {

using namespace platform;

// One U+FFFD (bytes EF BF BD) stands for each unpaired unit, not for a run of them: DC00 D800
// comes out as two replacement characters, six bytes.
TEST(DisplayPath, ConvertsUtf16AndReplacesUnpairedSurrogates) {
    struct Case {
        std::wstring wide;
        std::string shown;
    };
    const Case cases[] = {
        {L"C:\\Tools\\app_data.json", "C:\\Tools\\app_data.json"},
        {L"C:\\\u0414\u0430\u043d\u043d\u044b\u0435\\x", "C:\\Данные\\x"},
        {std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00), L'b'},
         "a\xF0\x9F\x98\x80"
         "b"},  // U+1F600
        {std::wstring{L'a', wchar_t(0xD800), L'b'},
         "a\xEF\xBF\xBD"
         "b"},  // lone high
        {std::wstring{L'a', wchar_t(0xDC00), L'b'},
         "a\xEF\xBF\xBD"
         "b"},                                                                         // lone low
        {std::wstring{L'a', wchar_t(0xDBFF)}, "a\xEF\xBF\xBD"},                        // high at the end
        {std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed pair
    };
    for (const Case& c : cases)
        EXPECT_EQ(display_path(path(c.wide)), c.shown);
}

// The conversion for text that becomes data: what the shown paths mend, it refuses.
TEST(ExactUtf16, ConvertsPairsAndRefusesUnpairedSurrogates) {
    struct Case {
        std::wstring wide;
        // nullopt is a refusal, which is not the same as an empty text: the first case wants ""
        // back as a value.
        std::optional<std::string> utf8;
    };
    // A U+FFFD in the input is valid text and must survive, so a refusal cannot be recognized by
    // finding that character in the result.
    const Case cases[] = {
        {L"", ""},
        {L"\u0417\u0430\u043f\u0438\u0441\u044c", "Запись"},
        {std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00), L'b'},
         "a\xF0\x9F\x98\x80"
         "b"},                                            // U+1F600
        {std::wstring{wchar_t(0xFFFD)}, "\xEF\xBF\xBD"},  // sent as such: kept
        {std::wstring{L'a', wchar_t(0xD800), L'b'}, std::nullopt},
        {std::wstring{L'a', wchar_t(0xDC00), L'b'}, std::nullopt},
        {std::wstring{L'a', wchar_t(0xDBFF)}, std::nullopt},
        {std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf16_to_utf8_exactly(c.wide), c.utf8) << c.wide.size() << " units";
}

TEST(OsErrorText, IsTheSystemMessageWithoutTrailingSpaceAndTheCode) {
    for (int code : {ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND, ERROR_SHARING_VIOLATION}) {
        const std::string text = os_error_text(code);
        // For code 5 the tail is " (os error 5)", 13 characters, and what stands before it is the
        // system's message.
        const std::string tail = " (os error " + std::to_string(code) + ")";
        // Strictly longer, so the message is not empty: the substr lengths below cannot wrap round
        // and message.back() has a character to return.
        ASSERT_GT(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        const std::string message = text.substr(0, text.size() - tail.size());
        // System messages normally end in a line break. Searching the whole message also catches a
        // break in its middle.
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_EQ(std::string(" \t\f").find(message.back()), std::string::npos) << text;
        EXPECT_NE(message, "неизвестная ошибка") << "the system has a message for " << code;
    }
    // Distinct codes give distinct messages: the code reaches the system.
    const auto message_of = [](int code) {
        const std::string text = os_error_text(code);
        return text.substr(0, text.rfind(" (os error "));
    };
    EXPECT_NE(message_of(ERROR_ACCESS_DENIED), message_of(ERROR_PATH_NOT_FOUND));
    // A code without a system message gets the fallback words, with the number still in decimal:
    // 0x3FFFFF00 is 1073741568.
    EXPECT_EQ(os_error_text(0x3FFFFF00), "неизвестная ошибка (os error 1073741568)");
}

TEST(Places, ExecutablePathIsThisTestProgram) {
    const auto self = executable_path();
    ASSERT_TRUE(self.has_value());
    EXPECT_TRUE(self->is_absolute());
    // Tied to the name the test program is built under; renaming that target means changing this
    // line.
    EXPECT_EQ(self->filename(), L"windows_tests.exe");
    EXPECT_EQ(self->parent_path(), this_executable_folder());
}

class Files : public TempFolder {};

TEST_F(Files, CurrentDirectoryFollowsTheProcess) {
    const auto before = current_directory();
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    const auto now = current_directory();
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow, and Windows will not delete a folder that is still some process's current one. `now`
    // has to be read before this.
    SetCurrentDirectoryW(before->c_str());
    EXPECT_EQ(now, folder);
}

TEST_F(Files, CreateDirectoriesMakesTheWholeChainAndToleratesWhatExists) {
    const fs::path deep = folder / L"\u043f\u0430\u043f\u043a\u0430" / "b" / "c";
    // Qualified because fs::path brings std::filesystem::create_directories into an unqualified
    // call by argument-dependent lookup.
    ASSERT_TRUE(platform::create_directories(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    ASSERT_TRUE(platform::create_directories(deep));  // already there: nothing happens
    EXPECT_TRUE(fs::is_directory(deep));

    // Below a file nothing can be created, and the system says why.
    write_whole(folder / "plain", "x");
    const auto below_a_file = platform::create_directories(folder / "plain" / "sub");
    ASSERT_FALSE(below_a_file);
    // This is the error of creating "plain", where a file already stands. Creating "sub" under it
    // would give a path-not-found error, which says less about the cause.
    EXPECT_EQ(below_a_file.error(), os_error_text(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(fs::exists(folder / "plain" / "sub"));
}

TEST_F(Files, FileExistsForFilesAndFoldersOnly) {
    write_whole(folder / "f", "x");
    EXPECT_TRUE(file_exists(folder / "f"));
    EXPECT_TRUE(file_exists(folder));
    EXPECT_FALSE(file_exists(folder / "missing"));
    // With the parent missing too, the system reports a different code than for a missing file
    // alone; both must come out as false.
    EXPECT_FALSE(file_exists(folder / "missing" / "f"));
}

TEST_F(Files, CopyReplacesOrRefusesAsAsked) {
    write_whole(folder / "from", "new");
    write_whole(folder / "to", "old");

    auto refused = copy_file(folder / "from", folder / "to", CopyMode::fail_if_exists);
    ASSERT_FALSE(refused);
    // A refused copy gives ERROR_FILE_EXISTS, a different code from the ERROR_ALREADY_EXISTS of a
    // folder that cannot be made.
    EXPECT_EQ(refused.error(), os_error_text(ERROR_FILE_EXISTS));
    EXPECT_EQ(read_whole(folder / "to"), "old");

    ASSERT_TRUE(copy_file(folder / "from", folder / "to", CopyMode::replace_existing));
    EXPECT_EQ(read_whole(folder / "to"), "new");

    auto missing = copy_file(folder / "absent", folder / "to", CopyMode::replace_existing);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), os_error_text(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, WrittenFileIsSharedForReadWriteAndDelete) {
    auto file = create_for_writing(folder / "w");
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(write_all(*file, "abc"));

    // Another program may open it for anything meanwhile, even delete it.
    HANDLE other = CreateFileW((folder / "w").c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               0, nullptr);
    // Sharing is checked both ways: the first handle must allow reading, writing and deleting, and
    // this second open must in turn allow the writing already under way, hence its three share
    // flags.
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    CloseHandle(other);
    ASSERT_TRUE(flush_file(*file));
    ASSERT_TRUE(close_file(*file));
    EXPECT_EQ(read_whole(folder / "w"), "abc");

    // An existing file is emptied first.
    auto again = create_for_writing(folder / "w");
    ASSERT_TRUE(again);
    // Shorter than the old content on purpose: without the emptying the file would read "zbc".
    ASSERT_TRUE(write_all(*again, "z"));
    ASSERT_TRUE(close_file(*again));
    EXPECT_EQ(read_whole(folder / "w"), "z");
}

TEST_F(Files, WriteToAHandleOpenForReadingOnlyFailsWithTheSystemText) {
    write_whole(folder / "r", "x");
    HANDLE reader = CreateFileW((folder / "r").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    auto written = write_all(WriteHandle{reinterpret_cast<std::intptr_t>(reader)}, "abc");
    // Closed before the assertion, which would leave the test at once. The error text is already
    // held in `written`, so closing cannot change it.
    CloseHandle(reader);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), os_error_text(ERROR_ACCESS_DENIED));
}

// Holds a file open without delete sharing, as a virus scanner does, until released.
class Holder {
  public:
    // A failed open does not throw; tests check holding() first, or they would run with nothing
    // held.
    explicit Holder(const fs::path& file)
        : handle_(
              CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~Holder() { release(); }
    bool holding() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (holding()) {
            CloseHandle(handle_);
            // Marks the handle as closed, so that the destructor after an explicit release() does
            // nothing.
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

  private:
    HANDLE handle_;
};

TEST_F(Files, RenameWaitsOutAFileHeldForAMoment) {
    write_whole(folder / "data", "old");
    write_whole(folder / "data.tmp", "new");
    Holder scanner(folder / "data");
    ASSERT_TRUE(scanner.holding());
    std::thread release_soon([&] {
        // Long enough for the first attempt to meet the held file, and well inside the time
        // replace_file goes on trying.
        Sleep(200);
        scanner.release();
    });
    auto replaced = replace_file(folder / "data.tmp", folder / "data");
    // Joined before any assertion can leave the test: destroying a thread still joinable ends the
    // program. It also finishes the use of `scanner` before its destructor runs.
    release_soon.join();
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_EQ(read_whole(folder / "data"), "new");
    EXPECT_FALSE(fs::exists(folder / "data.tmp"));
}

TEST_F(Files, RenameHeldOffForGoodReportsTheLastError) {
    write_whole(folder / "data", "old");
    write_whole(folder / "data.tmp", "new");
    Holder scanner(folder / "data");
    ASSERT_TRUE(scanner.holding());
    // Nothing releases the file during this call, so it returns only when replace_file gives up.
    auto replaced = replace_file(folder / "data.tmp", folder / "data");
    ASSERT_FALSE(replaced);
    // A target in use is refused as access denied or as a sharing violation, by system.
    EXPECT_THAT(replaced.error(),
                AnyOf(Eq(os_error_text(ERROR_ACCESS_DENIED)), Eq(os_error_text(ERROR_SHARING_VIOLATION))));
    scanner.release();
    EXPECT_EQ(read_whole(folder / "data"), "old");
    // A failed replacement loses neither version: the old data stays in place and the new stays
    // under its temporary name.
    EXPECT_EQ(read_whole(folder / "data.tmp"), "new");
}

TEST_F(Files, RenameOfAMissingFileFailsAtOnceWithItsOwnCode) {
    auto replaced = replace_file(folder / "absent", folder / "data");
    ASSERT_FALSE(replaced);
    // A missing source is not a file in use, so its own code comes back. The test checks that
    // code, not the time taken.
    EXPECT_EQ(replaced.error(), os_error_text(ERROR_FILE_NOT_FOUND));
}

TEST(LocalTimeStamp, IsDateDashTime) {
    const std::string stamp = local_time_stamp();
    // Eight digits, a hyphen at index 8 and six digits, as in 20310405-060708. The assertion also
    // keeps the indexes below, up to 14, in range.
    ASSERT_EQ(stamp.size(), 15u) << stamp;
    EXPECT_EQ(stamp[8], '-');
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The year is compared with the local clock, not UTC, and shows that the stamp begins with it.
    EXPECT_EQ(stamp.substr(0, 4), std::to_string(now.wYear));
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14})
        EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp;
}

}  // namespace
