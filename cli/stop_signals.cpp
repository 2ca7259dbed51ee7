#include "cli/stop_signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
// How often the watcher looks at the clock and at the end of the run while no signal comes.
constexpr long kPollNanoseconds = 50'000'000;
}  // namespace

StopSignals::StopSignals(std::chrono::milliseconds bound, std::function<void()> onStall)
    : bound_(bound), onStall_(std::move(onStall)) {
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

void StopSignals::WaitForStop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopAsked_; });
}

void StopSignals::Watch() {
    std::chrono::steady_clock::time_point deadline{};
    for (;;) {
        const timespec poll{0, kPollNanoseconds};
        const int signal = sigtimedwait(&signals_, nullptr, &poll);
        std::unique_lock lock(mutex_);
        if (finished_) return;
        if (signal > 0) {
            if (stopAsked_) {
                // A second signal: the user will not wait for the device.
                std::fflush(stdout);
                std::_Exit(128 + signal);
            }
            stopAsked_ = true;
            deadline = std::chrono::steady_clock::now() + bound_;
            changed_.notify_all();
        }
        if (stopAsked_ && std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            onStall_();
            return;
        }
    }
}
