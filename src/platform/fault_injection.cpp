// The tests' seam at the file system calls: a plan that makes one of them fail or end the
// process. Off, it costs one relaxed load per call.

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <signal.h>
#endif

#include <atomic>
#include <mutex>

#include "platform/fault_injection.h"

namespace platform {

namespace {

struct CountedRule {
    FaultRule rule;
    int calls = 0;
};

std::atomic<bool> plan_active{false};
std::mutex plan_guard;
std::vector<CountedRule> plan;

// As sudden as a kill from outside: no handler, no flush, no destructor runs.
[[noreturn]] void end_process_now() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 137);
#else
    raise(SIGKILL);
#endif
    for (;;) {
    }
}

}  // namespace

void set_fault_plan(std::vector<FaultRule> rules) {
    const std::lock_guard lock(plan_guard);
    plan.clear();
    for (const FaultRule& rule : rules)
        plan.push_back({rule, 0});
    plan_active = !plan.empty();
}

int fault_plan_calls() {
    const std::lock_guard lock(plan_guard);
    return plan.empty() ? 0 : plan.front().calls;
}

int injected_fault(FileCall call) {
    if (!plan_active.load(std::memory_order_relaxed))
        return 0;
    int error = 0;
    bool crash = false;
    void (*first)() = nullptr;
    {
        const std::lock_guard lock(plan_guard);
        for (CountedRule& counted : plan) {
            const FaultRule& rule = counted.rule;
            if (rule.call && *rule.call != call)
                continue;
            const int count = ++counted.calls;
            if (error == 0 && !crash && first == nullptr && count >= rule.nth &&
                count < rule.nth + rule.repeat) {
                error = rule.error;
                crash = rule.crash;
                first = rule.first;
            }
        }
    }
    if (first != nullptr)
        first();
    if (crash)
        end_process_now();
    return error;
}

}  // namespace platform
