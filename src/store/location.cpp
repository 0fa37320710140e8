// Where the data file lies: beside the executable, so that each copy of the program keeps its own.

#include "platform/system.h"
#include "store/store.h"

namespace store {

namespace {

std::optional<std::filesystem::path>& test_data_dir() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

}  // namespace

std::filesystem::path data_dir() {
    if (test_data_dir())
        return *test_data_dir();
    if (auto executable = platform::executable_path(); executable && executable->has_parent_path())
        return executable->parent_path();
    if (auto current = platform::current_directory())
        return *current;
    return ".";
}

std::filesystem::path data_file_path() {
    return data_dir() / "app_data.json";
}

std::filesystem::path backup_file_path(const std::filesystem::path& data_file) {
    std::filesystem::path backup = data_file;
    backup += ".bak";
    return backup;
}

void override_data_dir_for_tests(std::optional<std::filesystem::path> folder) {
    test_data_dir() = std::move(folder);
}

}  // namespace store
