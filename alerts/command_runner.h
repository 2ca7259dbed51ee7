// A rule's command, run on a thread of its own so that decoding never waits for it: the program
// started with exec and an argument vector (never a shell), at most one at a time, killed with its
// process group when it outlives its time limit.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CommandRunner {
  public:
    struct Counts {
        int started = 0;
        // Pages that came while the command ran: the rule's command was not run for them.
        int skipped = 0;
        // Commands killed at their time limit.
        int killed = 0;
        int failed = 0;
        // Commands that ended with a status other than 0, or by a signal not ours.
        int exitedBadly = 0;
        // Why the last command could not start.
        std::string failure;
        // How the last command that ended badly ended ("exited with status 2").
        std::string badEnd;
    };
    // Told on the runner's thread, as it happens, of each command that could not start, ended
    // badly or was killed at its limit: a phrase such as "its command false exited with status 1".
    using FailureReport = std::function<void(const std::string& phrase)>;

    explicit CommandRunner(std::chrono::milliseconds timeout, FailureReport onFailure = nullptr);
    CommandRunner(const CommandRunner&) = delete;
    CommandRunner& operator=(const CommandRunner&) = delete;
    ~CommandRunner() { Finish(); }

    // Starts the program arguments[0] (looked up on PATH) with the arguments and exactly the
    // environment given; false, and the page counted as skipped, while a command runs already.
    bool Offer(std::vector<std::string> arguments, std::vector<std::string> environment);
    // Takes no more commands; one running goes on within its time limit.
    void Close();
    // Closes, and waits for the thread's end: the running command's, at most its time limit.
    void Finish();
    // Closes, kills a running command at once, and waits for the thread's end.
    void Abandon();
    Counts counts() const;
    // Called on the runner's thread as each program has started (or failed to).
    void SetOnStarted(std::function<void()> onStarted) { onStarted_ = std::move(onStarted); }

  private:
    struct Job {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
    };

    void Loop();
    void Run(const Job& job);
    // Waits for the child within the time limit; kills its group past it.
    void Reap(int pid, const std::string& program);
    void Ended(int status, const std::string& program);

    const std::chrono::milliseconds timeout_;
    const FailureReport onFailure_;
    std::function<void()> onStarted_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> job_;
    bool running_ = false;
    bool finishing_ = false;
    std::atomic<bool> abandon_{false};
    Counts counts_;
    std::thread thread_;
};
