// The thread of a run whose input is read as fast as it can be (a file): the front end's own
// thread stays free while it lasts. A stop asked for from elsewhere ends the run between two
// blocks, as the end of the input would: the page still open is handled, nothing more is read.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "common/sample_sink_decorator.h"

class RunWorker {
  public:
    // How a run on the worker ended, told on the worker's thread as its last act.
    struct Outcome {
        // The reader's failure (a file that cannot be opened, or one cut short).
        std::optional<std::string> failure;
        // Ended by AskStop rather than by its input.
        bool stopped = false;
    };
    // Reads the whole input into the sink it is given; returns the reader's failure.
    using Read = std::function<std::optional<std::string>(SampleSink& input)>;
    using Done = std::function<void(const Outcome& outcome)>;

    // input: where the reader's blocks go (the run session's input, or a stage in front of it).
    explicit RunWorker(SampleSink& input) : gate_(input) {}
    RunWorker(const RunWorker&) = delete;
    RunWorker& operator=(const RunWorker&) = delete;
    // Stops a run still going and waits for it.
    ~RunWorker();

    // What a reader built before Start must feed, so that a stop reaches it.
    SampleSink& input() { return gate_; }
    // One run at a time: waits for the previous one's thread first.
    void Start(Read read, Done done);
    // From any thread but the worker's; the run ends before its next block.
    void AskStop() { gate_.Close(); }
    // Waits for the worker's thread to end (at once when no run was started).
    void Wait();
    // A run was started and not yet waited for.
    bool busy() const { return thread_.joinable(); }

  private:
    // Thrown between two blocks once a stop is asked for; the readers close their file on the way.
    struct Stopped {};

    class Gate final : public SampleSinkDecorator {
      public:
        explicit Gate(SampleSink& next) : SampleSinkDecorator(next) {}
        void ProcessBuffer(SampleBuffer buffer) override {
            if (closed_.load(std::memory_order_relaxed)) throw Stopped{};
            SampleSinkDecorator::ProcessBuffer(buffer);
        }
        void Open() { closed_.store(false); }
        void Close() { closed_.store(true); }

      private:
        std::atomic<bool> closed_{false};
    };

    Gate gate_;
    std::thread thread_;
};
