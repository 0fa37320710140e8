// Saves the default state to the data file beside this executable, wherever it has been copied.
// Exit status 0 on success; the save message on standard error otherwise.

#include <cstdio>

#include "store/store.h"

int main() {
    auto saved = store::write_data_file(App{});
    if (!saved) {
        std::fprintf(stderr, "%s\n", saved.error().c_str());
        return 1;
    }
    return 0;
}
