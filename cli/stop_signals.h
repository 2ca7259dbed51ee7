// pelorand-cli's stop signals for a sound-card run. SIGINT and SIGTERM are taken by a thread of
// their own from before the device is opened, so that a device that hangs in its open, a read or
// its close can never keep the program from stopping: once a stop has been asked for, the run
// has a bound to wind down in, and past it the stall action ends the program.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class StopSignals {
  public:
    // Blocks the two signals in the calling thread, so that every thread started after it (the
    // capture layer's) inherits the mask, and starts the thread that takes them. onStall runs on
    // that thread when the run has not finished within `bound` of the first signal; a second
    // signal ends the program at once. Both are expected to end the process.
    StopSignals(std::chrono::milliseconds bound, std::function<void()> onStall);
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // The run is over: the watch ends. The signals stay blocked, so that a late Ctrl-C does not
    // cut the closing of the log short.
    ~StopSignals();

    // Returns once a stop signal has come (at once if one came already).
    void WaitForStop();

  private:
    void Watch();

    sigset_t signals_{};
    const std::chrono::milliseconds bound_;
    const std::function<void()> onStall_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopAsked_ = false;
    bool finished_ = false;
    std::thread watcher_;
};
