// Timings of the store on a large list, each beside the nearest plain baseline. Prints figures;
// never fails. Usage: store_bench [records] [folder]

#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "store/store.h"
#include "utf8.h"

namespace fs = std::filesystem;

namespace {

// Titles of 20 to 60 bytes; every third one Cyrillic.
store::Session make_session(std::size_t count) {
    static const char* const latin[] = {"alpha",  "beta",    "gamma", "delta",
                                        "report", "meeting", "call",  "buy"};
    static const char* const cyrillic[] = {"задача", "встреча", "отчёт", "звонок", "купить", "письмо"};
    std::mt19937_64 random(42);
    store::Session session;
    session.document.items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const bool russian = i % 3 == 0;
        const std::size_t length = 20 + random() % 41;
        std::string title;
        while (title.size() < length) {
            const char* word = russian ? cyrillic[random() % 6] : latin[random() % 8];
            if (title.size() + std::strlen(word) + 1 > length) {
                title.append(length - title.size(), 'x');
                break;
            }
            title += word;
            title += ' ';
        }
        session.document.items.push_back({i + 1, std::move(title)});
    }
    session.document.next_id = count + 1;
    return session;
}

// Best of several runs, in milliseconds: the least disturbed by the other work on the machine.
double best_ms(int runs, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void report(const char* what, double ours, const char* baseline_name, double baseline, double target) {
    std::printf("%-34s %9.1f ms   %-28s %9.1f ms   ratio %5.2fx (target <= %.1fx)\n", what, ours,
                baseline_name, baseline, ours / baseline, target);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 1000000;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "tambrik-store-bench";
    fs::create_directories(folder);
    const fs::path data_file = folder / "app_data.json";
    const fs::path plain_file = folder / "plain.json";
    constexpr int runs = 7;

    const store::Session session = make_session(count);
    const std::string text = store::serialize_envelope(session.document);
    std::printf("%zu records, %.1f MB of text\n", count, static_cast<double>(text.size()) / 1e6);

    // memcpy into a buffer already in use, and into a new string as serialize_envelope must.
    const auto megabytes_per_second = [&](double ms) { return static_cast<double>(text.size()) / 1e3 / ms; };
    std::string copy(text.size(), '\0');
    const double memcpy_ms = best_ms(runs, [&] { std::memcpy(copy.data(), text.data(), text.size()); });
    std::size_t sink = 0;
    const double fresh_copy_ms = best_ms(
        runs,
        [&] {
            std::string fresh(text.size(), '\0');
            std::memcpy(fresh.data(), text.data(), text.size());
            sink += static_cast<unsigned char>(fresh.back());
        });
    const double serialize_ms =
        best_ms(runs, [&] { sink += store::serialize_envelope(session.document).size(); });
    std::printf(
        "serialize_envelope %.1f ms (%.0f MB/s); memcpy %.1f ms (%.0f MB/s): %.1fx; memcpy into a new "
        "string %.1f ms (%.0f MB/s): %.1fx\n",
        serialize_ms, megabytes_per_second(serialize_ms), memcpy_ms, megabytes_per_second(memcpy_ms),
        serialize_ms / memcpy_ms, fresh_copy_ms, megabytes_per_second(fresh_copy_ms),
        serialize_ms / fresh_copy_ms);

    // The writer's check of each title's UTF-8, asked of every title that is not ASCII, against
    // simdjson's, which the writer asked before.
    std::vector<std::string_view> not_ascii;
    std::size_t not_ascii_bytes = 0;
    for (const store::Item& item : session.document.items) {
        if (std::any_of(item.title.begin(), item.title.end(), [](char c) { return (c & 0x80) != 0; })) {
            not_ascii.push_back(item.title);
            not_ascii_bytes += item.title.size();
        }
    }
    const double utf8_ms = best_ms(
        runs,
        [&] {
            for (const std::string_view title : not_ascii)
                sink += is_valid_utf8(title);
        });
    const double simdjson_utf8_ms = best_ms(
        runs,
        [&] {
            for (const std::string_view title : not_ascii) {
                sink += simdjson::validate_utf8(title.data(), title.size());
            }
        });
    const auto title_megabytes_per_second = [&](double ms) {
        return static_cast<double>(not_ascii_bytes) / 1e3 / ms;
    };
    std::printf(
        "UTF-8 check of the %zu titles that are not ASCII (%.1f MB): is_valid_utf8 %.2f ms (%.0f MB/s); "
        "simdjson::validate_utf8 %.2f ms (%.0f MB/s): %.2fx\n",
        not_ascii.size(), static_cast<double>(not_ascii_bytes) / 1e6, utf8_ms,
        title_megabytes_per_second(utf8_ms), simdjson_utf8_ms, title_megabytes_per_second(simdjson_utf8_ms),
        utf8_ms / simdjson_utf8_ms);

    // The save's size check against the reader's limit, as every save makes it: the titles' lengths
    // alone, and the exact size (a scan of every title for escapes), which a list near the limit needs.
    const double fits_ms = best_ms(
        runs, [&] { sink += store::envelope_text_fits(session.document, store::max_data_file_size); });
    const double size_ms = best_ms(runs, [&] { sink += store::envelope_text_size(session.document); });
    std::printf("size check before a save: %.2f ms; the exact size (a list near the limit) %.1f ms\n",
                fits_ms, size_ms);

    // The whole save (text, backup copy, temporary file, fsync, rename, folder fsync) against
    // writing and fsyncing the same bytes once.
    if (const store::SaveOutcome first = store::write_data_file(session, data_file); !first.saved()) {
        std::printf("write_data_file failed: %s\n", first.failure->reason.c_str());
        return 0;
    }
    const double plain_ms = best_ms(
        runs,
        [&] {
            auto file = platform::create_for_writing(plain_file);
            if (file) {
                (void)platform::write_all(*file, text);
                (void)platform::flush_file(*file);
                (void)platform::close_file(*file);
            }
        });
    const double save_ms = best_ms(runs, [&] { (void)store::write_data_file(session, data_file); });
    report("write_data_file (with backup)", save_ms, "write + fsync", plain_ms, 2.0);
    // Where the file system has no hard links, the backup is a copy (put on the disk).
    platform::set_fault_plan({{platform::FileCall::link, 1, 1 << 30, 1}});
    const double copied_save_ms = best_ms(runs, [&] { (void)store::write_data_file(session, data_file); });
    platform::set_fault_plan({});
    report("write_data_file (backup copied)", copied_save_ms, "write + fsync", plain_ms, 2.0);
    const double backup_ms = best_ms(runs, [&] {
        (void)platform::copy_file(data_file, folder / "copy.json", platform::CopyMode::replace_existing);
    });
    std::printf("  for comparison: serialize_envelope %.1f ms, the backup copy alone %.1f ms\n", serialize_ms,
                backup_ms);

    // Loading into records against simdjson's own DOM parse of the same file.
    const double simdjson_ms = best_ms(
        runs,
        [&] {
            simdjson::dom::parser parser;
            simdjson::dom::element root;
            sink += parser.load(data_file.string()).get(root) == simdjson::SUCCESS;
        });
    const double load_ms =
        best_ms(runs, [&] { sink += store::load_session(data_file).session.document.items.size(); });
    report("load_session (read in pieces + parse)", load_ms, "simdjson dom::parser::load", simdjson_ms, 2.5);
    const auto read_whole = [&] { return platform::read_regular_file(data_file, std::size_t{1} << 40); };
    const double parse_ms = best_ms(runs, [&] {
        auto read = read_whole();
        auto envelope = store::parse_envelope(read.bytes.view());
        sink += envelope ? envelope->items.size() : 0;
    });
    std::printf("  the whole text read first, then parse_envelope: %.1f ms\n", parse_ms);
    const double read_ms = best_ms(runs, [&] { sink += read_whole().bytes.size; });
    std::printf("  read alone: %.1f ms\n", read_ms);

    std::error_code ignored;
    for (const char* name :
         {"app_data.json", "app_data.json.bak", "app_data.json.tmp", "plain.json", "copy.json"})
        fs::remove(folder / name, ignored);
    fs::remove(folder, ignored);  // only when nothing else is in it
    std::printf("(checksum %zu)\n", sink);
    return 0;
}
