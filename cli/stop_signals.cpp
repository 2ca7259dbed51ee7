#include "cli/stop_signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
// How often the watcher looks at the clock and at the end of the run while no signal comes.
constexpr long kPollNanoseconds = 50'000'000;
}  // namespace

StopSignals::StopSignals(RunStop& stop) : stop_(stop) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    watcher_ = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    watcher_.join();
}

void StopSignals::ArmStall(std::chrono::milliseconds bound, std::function<void()> onStall) {
    std::lock_guard lock(mutex_);
    bound_ = bound;
    onStall_ = std::move(onStall);
}

void StopSignals::DisarmStall() {
    std::lock_guard lock(mutex_);
    bound_.reset();
    onStall_ = nullptr;
}

void StopSignals::Watch() {
    bool signalled = false;
    std::optional<std::chrono::steady_clock::time_point> askedAt;
    for (;;) {
        const timespec poll{0, kPollNanoseconds};
        const int signal = sigtimedwait(&signals_, nullptr, &poll);
        std::unique_lock lock(mutex_);
        if (finished_) return;
        if (signal > 0) {
            if (signalled) {
                // A second signal: the user will not wait for the run to wind down.
                std::fflush(stdout);
                std::_Exit(128 + signal);
            }
            signalled = true;
            stop_.Ask(RunStop::Cause::kSignal, signal);
        }
        if (!stop_.asked()) continue;
        const auto now = std::chrono::steady_clock::now();
        if (!askedAt) askedAt = now;
        if (bound_ && now >= *askedAt + *bound_) {
            const std::function<void()> onStall = onStall_;
            lock.unlock();
            onStall();
            return;
        }
    }
}
