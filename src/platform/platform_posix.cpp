// The operating-system layer on Linux and other POSIX systems.

#include <fontconfig/fontconfig.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace platform {

// --- Processes -------------------------------------------------------------------------------

bool start_process(const std::string& program, const path& argument) {
    std::string arg = argument.native();
    char* argv[] = {const_cast<char*>(program.c_str()), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    // Reap the child whenever it ends, so that no zombie stays behind; nobody waits for it.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::string file_manager_program() { return "xdg-open"; }

// --- Fonts -----------------------------------------------------------------------------------

namespace {

bool is_truetype_file(const std::string& file) {
    auto ends_with = [&](std::string_view tail) {
        return file.size() >= tail.size() &&
               std::equal(tail.rbegin(), tail.rend(), file.rbegin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    return ends_with(".ttf") || ends_with(".otf") || ends_with(".ttc");
}

// Asks fontconfig for the best font of a family that covers Russian.
std::optional<path> fontconfig_match(const char* family) {
    if (!FcInit()) {
        return std::nullopt;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (pattern == nullptr) {
        return std::nullopt;
    }
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ru"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::optional<path> found;
    FcChar8* file = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        std::string name = reinterpret_cast<const char*>(file);
        if (is_truetype_file(name) && access(name.c_str(), R_OK) == 0) {
            found = path(name);
        }
    }
    if (match != nullptr) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

std::optional<path> system_font_file(FontKind kind) {
    const bool mono = kind == FontKind::monospace;
    if (auto found = fontconfig_match(mono ? "monospace" : "sans-serif")) {
        return found;
    }
    const char* fallback = mono ? "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
                                : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (access(fallback, R_OK) == 0) {
        return path(fallback);
    }
    return std::nullopt;
}

}  // namespace platform
