// What ends a file, pipe or sound-card run before its input does: a stop signal (taken by the
// signal thread) or standard output that can no longer be written. The decoding thread never
// handles a signal: the sources look at the request between blocks, and a source waiting for its
// input waits on wakeFd() too.
#pragma once

#include <atomic>

class RunStop {
  public:
    enum class Cause { kNone, kSignal, kClosedOutput, kFailedOutput };

    RunStop();
    RunStop(const RunStop&) = delete;
    RunStop& operator=(const RunStop&) = delete;
    ~RunStop();

    // From any thread; the first request is the one that counts.
    void Ask(Cause cause, int signal = 0);
    bool asked() const { return cause_.load(std::memory_order_acquire) != Cause::kNone; }
    Cause cause() const { return cause_.load(std::memory_order_acquire); }
    // The signal of a kSignal stop.
    int signal() const { return signal_.load(std::memory_order_acquire); }
    // Readable once a stop has been asked for, so that poll() can wait for it beside an input.
    int wakeFd() const { return wake_[0]; }
    // Returns once a stop has been asked for.
    void Wait() const;

  private:
    std::atomic<Cause> cause_{Cause::kNone};
    std::atomic<int> signal_{0};
    int wake_[2] = {-1, -1};
};

// Waits until `fd` has input (or its end, or an error, for the read to say) and true; false once
// a stop has been asked for, so that a pipe that stays silent does not keep a stop waiting. A null
// stop: true at once.
bool WaitForInput(int fd, const RunStop* stop);
