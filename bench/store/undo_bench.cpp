// Undo of a clear of a long list: its time, and the heap it takes beside the list itself. A clear
// keeps the list it took away, so taking it back copies nothing. Prints figures; never fails.
// Usage: undo_bench [records]

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "store/store.h"

namespace {

// Bytes of heap in use, as the C library counts them.
double heap_mb() {
    return static_cast<double>(mallinfo2().uordblks) / 1e6;
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 1000000;
    const double empty_heap = heap_mb();
    store::Session session;
    session.document.items.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        session.document.items.push_back(
            store::Item{i + 1, "запись номер " + std::to_string(i + 1) + " для проверки"});
    session.document.next_id = count + 1;
    const double list_heap = heap_mb() - empty_heap;
    std::printf("%zu records, %.1f MB of heap for the list\n", count, list_heap);

    constexpr int rounds = 7;
    double clear_best = 1e300, undo_best = 1e300, redo_best = 1e300, most_added = 0.0;
    for (int round = 0; round < rounds; ++round) {
        const double before = heap_mb();
        auto start = std::chrono::steady_clock::now();
        store::clear_records(session);
        clear_best = std::min(clear_best, ms_since(start));
        most_added = std::max(most_added, heap_mb() - before);

        start = std::chrono::steady_clock::now();
        store::undo(session);
        undo_best = std::min(undo_best, ms_since(start));
        most_added = std::max(most_added, heap_mb() - before);
        if (session.document.items.size() != count)
            std::printf("the undo brought back %zu records, not %zu\n", session.document.items.size(), count);

        start = std::chrono::steady_clock::now();
        store::redo(session);
        redo_best = std::min(redo_best, ms_since(start));
        store::undo(session);
        // The history keeps growing by a step per change; the list is never copied.
        most_added = std::max(most_added, heap_mb() - before);
    }
    std::printf("clear %.0f ns, undo %.0f ns, redo %.0f ns (best of %d)\n", clear_best * 1e6, undo_best * 1e6,
                redo_best * 1e6, rounds);
    std::printf("heap added by clear + undo + redo + undo: at most %.0f bytes (the list: %.1f MB)\n",
                most_added * 1e6, list_heap);
}
