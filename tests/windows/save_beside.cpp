// Saves the default state to the data file beside this executable, wherever it has been copied.
// Exit status 0 on success; the save message on standard error otherwise.

#include <cstdio>

#include "store/store.h"
#include "ui/words.h"

int main() {
    const store::SaveOutcome saved = store::write_data_file(store::Session{});
    if (!saved.saved()) {
        std::fprintf(stderr, "%s\n", ui::save_failure_text(*saved.failure).c_str());
        return 1;
    }
    return 0;
}
