// pelorand-cli's stop signals. SIGINT and SIGTERM are taken by a thread of their own from before
// the run starts (before the broker's thread and the capture layer's, which inherit the mask), so
// that nothing a run waits on can keep the program from stopping: the first signal asks the run
// to stop as the end of its input would, a second one ends the program at once. A sound-card run
// also arms a stall bound: past it, from the stop request, the stall action ends the program.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/run_stop.h"

class StopSignals {
  public:
    // Blocks the two signals in the calling thread, so that every thread started after it
    // inherits the mask, and starts the thread that takes them into `stop`.
    explicit StopSignals(RunStop& stop);
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // The run is over: the watch ends. The signals stay blocked, so that a late Ctrl-C does not
    // cut the closing of the log short.
    ~StopSignals();

    // onStall runs on the signal thread when the run has not disarmed the bound within `bound` of
    // the stop request; it is expected to end the process.
    void ArmStall(std::chrono::milliseconds bound, std::function<void()> onStall);
    void DisarmStall();

    RunStop& stop() { return stop_; }

  private:
    void Watch();

    RunStop& stop_;
    sigset_t signals_{};
    std::mutex mutex_;
    bool finished_ = false;
    std::optional<std::chrono::milliseconds> bound_;
    std::function<void()> onStall_;
    std::thread watcher_;
};
