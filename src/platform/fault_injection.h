#pragma once
// The tests' seam at the file system calls of files.h: a plan that makes one of them fail, or end
// the process there as a kill would. Only the tests and the files' own implementation include it.

#include <optional>
#include <vector>

namespace platform {

// The system calls of the file functions, as tests name them. `query`: a file's type and size once
// it is open for reading; `flush_folder`: opening a folder and putting its entries on the disk.
enum class FileCall {
    open,
    read,
    create,
    write,
    flush,
    close,
    rename,
    link,
    remove,
    make_folder,
    query,
    flush_folder
};

// Makes the `nth` matching call (counted from 1; any call when `call` is empty) and the
// `repeat` - 1 matching calls after it fail with the system error `error` before they reach the
// system (none when it is 0), or end the process there as a kill would when `crash` is set.
// `first`, when given, runs at those calls before anything else: what a test makes happen while
// the call waits (a signal, say).
struct FaultRule {
    std::optional<FileCall> call;
    int nth = 1;
    int repeat = 1;
    int error = 0;
    bool crash = false;
    void (*first)() = nullptr;
};
// Each rule counts its own calls; the first rule that fails a call decides. Empty: no faults.
void set_fault_plan(std::vector<FaultRule> rules);
// The calls the first rule has counted so far.
int fault_plan_calls();

// For the files' implementation only: the error to fail this call with, or 0 to make it.
int injected_fault(FileCall call);

}  // namespace platform
