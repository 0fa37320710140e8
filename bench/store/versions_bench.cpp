// What keeping versions costs: the save of a list of N records as the window makes it (a change,
// then store::save) and, where this build keeps versions, the disk the data folder takes after
// 100 saves and the time to list 30 versions of such a list. Built against a tree without
// versions too, so that the same save can be timed in the build before them, side by side
// (versions_side_by_side.sh). Prints figures; never fails.
// Usage: versions_bench RECORDS SAVES FOLDER

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"
#include "store/store.h"

#if __has_include("store/versions.h")
#define KEEPS_VERSIONS 1
#endif

namespace fs = std::filesystem;

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The bytes the files of the folder and its versions take, a file with several names once.
std::uint64_t bytes_on_disk(const fs::path& folder) {
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const auto identity = platform::file_identity(entry.path());
        if (identity && seen.insert({identity->device, identity->number}).second)
            bytes += identity->size;
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: versions_bench RECORDS SAVES FOLDER\n");
        return 64;
    }
    const std::size_t records = std::stoul(argv[1]);
    const int saves = std::stoi(argv[2]);
    const fs::path folder = argv[3];
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path data_file = folder / "app_data.json";
    store::override_data_dir_for_tests(folder);  // where store::save writes
    {
        store::Session seed;
        seed.document.items.reserve(records);
        for (std::size_t i = 0; i < records; ++i)
            seed.document.items.push_back({i + 1, "запись номер " + std::to_string(i + 1) + " для проверки"});
        seed.document.next_id = records + 1;
        (void)store::write_data_file(seed, data_file);
    }
    store::Session session = store::load_session(data_file).session;
    std::vector<double> times;
    for (int i = 0; i < saves; ++i) {
        store::add_record(session, "ещё " + std::to_string(i));
        const auto start = std::chrono::steady_clock::now();
        const store::SaveOutcome saved = store::save(session);
        times.push_back(ms_since(start));
        if (!saved.saved()) {
            std::printf("save failed\n");
            return 0;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("save of %zu records: median %.2f ms, best %.2f ms over %d saves\n", records,
                times[times.size() / 2], times.front(), saves);
    std::printf("data folder after %d saves: %.1f MB (data file %.1f MB)\n", saves,
                static_cast<double>(bytes_on_disk(folder)) / 1e6,
                static_cast<double>(fs::file_size(data_file)) / 1e6);
#ifdef KEEPS_VERSIONS
    // 30 versions of the list, listed as the window lists them (second names of one file: the
    // listing reads the same heads either way).
    const fs::path versions = store::versions_folder(data_file);
    fs::remove_all(versions);
    fs::create_directories(versions);
    const std::string stamp = platform::local_time_stamp();
    for (int n = 1; n <= 30; ++n) {
        char name[80];
        std::snprintf(name, sizeof name, "%06d-%s.saved.%zu.json", n, stamp.c_str(), records);
        fs::create_hard_link(data_file, versions / name);
    }
    double best = 1e300;
    std::size_t listed = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        listed = store::list_versions(data_file).size();
        best = std::min(best, ms_since(start));
    }
    std::printf("listing %zu versions of %zu records: %.2f ms\n", listed, records, best);
#endif
    fs::remove_all(folder);
    return 0;
}
