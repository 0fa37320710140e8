/*
 * Gives each test built on the fixture its own directory under the system's temporary one. The
 * directory is made while the fixture object is constructed, so it exists before any SetUp or test
 * body runs.
 */
#pragma once
// A fresh folder for one test, removed afterwards, with small helpers for whole-file access.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

inline fs::path make_temp_folder() {
    // Tells apart two calls in one process that read the same tick.
    static std::atomic<int> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path folder = fs::temp_directory_path() /
                      ("tambrik-store-" + std::to_string(ticks) + "-" + std::to_string(counter++));
    fs::create_directories(folder);
    return folder;
}

inline std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as an empty string, just like an empty file.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class TempFolder : public ::testing::Test {
  protected:
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    const fs::path folder = make_temp_folder();
};
