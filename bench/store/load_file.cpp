// Reads and parses one data file as start-up does (load_session), and nothing else, in a process of
// its own: the yardstick for the time to the first frame and the memory of a start with that
// file. With --simdjson, simdjson's DOM reads and parses the same file instead (no records made).
// Prints one line of figures; never fails on a figure. Usage: load_file [--simdjson] FILE
//
//   records=N wall_us=N cpu_us=N peak_rise_kb=N
//
// peak_rise_kb: the process's peak resident memory (VmHWM) above what it held before the load.

#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "store/store.h"

namespace {

long status_kb(const char* field) {
    long kb = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::strncmp(line, field, length) == 0)
                kb = std::atol(line + length);
        std::fclose(status);
    }
    return kb;
}

long long cpu_us() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

int main(int argc, char** argv) {
    const bool simdjson_dom = argc > 2 && std::string_view(argv[1]) == "--simdjson";
    if (argc < 2 + (simdjson_dom ? 1 : 0)) {
        std::fprintf(stderr, "usage: load_file [--simdjson] FILE\n");
        return 2;
    }
    const char* file = argv[argc - 1];
    const long before_kb = status_kb("VmRSS:");
    const long long cpu_before = cpu_us();
    const auto start = std::chrono::steady_clock::now();
    std::size_t records = 0;
    store::Session session;  // kept to the end, as the program keeps it: its freeing is no part of the load
    if (simdjson_dom) {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.load(file).get(root) == simdjson::SUCCESS) {
            simdjson::dom::array items;
            if (root["items"].get(items) == simdjson::SUCCESS)
                records = items.size();
        }
    } else {
        session = store::load_session(file).session;
        records = session.document.items.size();
    }
    const auto wall =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::printf("records=%zu wall_us=%lld cpu_us=%lld peak_rise_kb=%ld\n", records,
                static_cast<long long>(wall.count()), cpu_us() - cpu_before, status_kb("VmHWM:") - before_kb);
    return 0;
}
