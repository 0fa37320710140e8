// Where the data file lies: beside the running executable, unless a test points elsewhere.

#include <gtest/gtest.h>

#include "store/store.h"
#include "temp_folder.h"

namespace store {

namespace {

TEST(Location, DataFileLiesBesideTheExecutable) {
    const fs::path folder = data_dir();
    EXPECT_TRUE(fs::exists(folder / "store_tests") || fs::exists(folder / "store_tests.exe")) << folder;
    EXPECT_EQ(data_file_path(), folder / "app_data.json");
}

TEST(Location, OverrideForTestsAndBack) {
    const fs::path original = data_dir();
    override_data_dir_for_tests(fs::path("elsewhere") / "data");
    EXPECT_EQ(data_file_path(), fs::path("elsewhere") / "data" / "app_data.json");
    override_data_dir_for_tests(std::nullopt);
    EXPECT_EQ(data_dir(), original);
}

}  // namespace

}  // namespace store
