// Loaded with LD_PRELOAD into any program that draws through GLFW's shared library: counts its
// frames (the calls of glfwSwapBuffers) and reports what they cost, without changing the program.
//
// FRAME_PROBE_OUT names a file that gets one line per reading:
//   first   right after the first frame has been handed to the window system;
//   mark    on SIGUSR1, whenever the caller wants one (before and after a stretch of input);
//   exit    when the program ends normally.
// A line: "<reading> us=<since start> swaps=<frames so far> cpu_us=<user + system, all threads>
// peak_rss_kb=<peak resident memory so far>". The peak is the kernel's VmHWM of this program's
// memory: getrusage's ru_maxrss would not do, as Linux carries into it the peak of the process
// before exec, that is of the (forked) caller. The start is FRAME_PROBE_START_NS (CLOCK_MONOTONIC in
// nanoseconds, taken by the caller just before it starts the program), else the moment the
// program's libraries were loaded.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

struct GLFWwindow;

namespace {

int out_fd = -1;
int64_t start_ns = 0;
std::atomic<int64_t> swaps{0};

int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Formatting by hand: a reading is taken inside a signal handler, where stdio is not safe.
struct Line {
    char text[256];
    int size = 0;

    void add(const char* part) {
        while (*part != '\0' && size < static_cast<int>(sizeof text) - 1)
            text[size++] = *part++;
    }
    void add(int64_t number) {
        char digits[24];
        int count = 0;
        uint64_t rest = number < 0 ? 0 : static_cast<uint64_t>(number);
        do {
            digits[count++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        while (count > 0 && size < static_cast<int>(sizeof text) - 1)
            text[size++] = digits[--count];
    }
};

// VmHWM from /proc/self/status in kB, read with plain system calls (safe in a signal handler).
int64_t peak_rss_kb() {
    char text[4096];
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const ssize_t size = read(fd, text, sizeof text - 1);
    close(fd);
    if (size <= 0)
        return -1;
    text[size] = '\0';
    const char* key = "\nVmHWM:";
    for (const char* at = text; *at != '\0'; ++at) {
        int matched = 0;
        while (key[matched] != '\0' && at[matched] == key[matched])
            ++matched;
        if (key[matched] != '\0')
            continue;
        const char* digit = at + matched;
        while (*digit == ' ' || *digit == '\t')
            ++digit;
        int64_t kb = 0;
        while (*digit >= '0' && *digit <= '9')
            kb = kb * 10 + (*digit++ - '0');
        return kb;
    }
    return -1;
}

int64_t microseconds(const timeval& time) {
    return int64_t{time.tv_sec} * 1'000'000 + time.tv_usec;
}

void write_reading(const char* reading) {
    if (out_fd < 0)
        return;
    const int saved_errno = errno;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    Line line;
    line.add(reading);
    line.add(" us=");
    line.add((monotonic_ns() - start_ns) / 1000);
    line.add(" swaps=");
    line.add(swaps.load());
    line.add(" cpu_us=");
    line.add(microseconds(usage.ru_utime) + microseconds(usage.ru_stime));
    line.add(" peak_rss_kb=");
    line.add(peak_rss_kb());
    line.add("\n");
    // One write of a short line to a file opened for appending: readings never interleave.
    [[maybe_unused]] const ssize_t written = write(out_fd, line.text, static_cast<size_t>(line.size));
    errno = saved_errno;
}

void on_mark_request(int) {
    write_reading("mark");
}

__attribute__((constructor)) void start_probe() {
    const char* out = getenv("FRAME_PROBE_OUT");
    if (out == nullptr || *out == '\0')
        return;
    const char* start = getenv("FRAME_PROBE_START_NS");
    start_ns = start != nullptr ? strtoll(start, nullptr, 10) : 0;
    if (start_ns <= 0)
        start_ns = monotonic_ns();
    out_fd = open(out, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Only this process is measured, not the programs it starts (a file manager, say).
    unsetenv("LD_PRELOAD");
    unsetenv("FRAME_PROBE_OUT");
    unsetenv("FRAME_PROBE_START_NS");
    struct sigaction action {};
    action.sa_handler = on_mark_request;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
}

__attribute__((destructor)) void end_probe() {
    write_reading("exit");
}

}  // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
    using SwapBuffers = void (*)(GLFWwindow*);
    static const auto real = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
    real(window);
    if (swaps.fetch_add(1) == 0)
        write_reading("first");
}
