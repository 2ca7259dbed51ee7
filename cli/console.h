// The command-line tool's ends of the chain: the view is standard output, errors go to stderr.
#pragma once

#include <atomic>
#include <functional>
#include <string_view>

#include "common/error_reporter.h"
#include "common/message_view.h"

// Standard output with every write checked and flushed, so that pipes see each page at once. The
// first failed write is said once on stderr (a closed pipe without a word, as a program ended by
// SIGPIPE) and handed to onFailure; nothing is written after it.
class CheckedStdout {
  public:
    // The exit status of a run whose standard output was closed by its reader.
    static constexpr int kClosedStatus = 141;
    // The exit status of a run whose standard output failed otherwise (a full disk, say).
    static constexpr int kFailedStatus = 1;

    explicit CheckedStdout(ErrorReporter& errors) : errors_(errors) {}
    // Called once, with the error, on the thread of the failed write.
    void SetOnFailure(std::function<void(int error)> onFailure) {
        onFailure_ = std::move(onFailure);
    }

    // False once standard output has failed.
    bool Write(std::string_view text);
    // Says a failure found by another writer of standard output (errno of its failed call).
    void Failed(int error);
    // The errno of the first failure; 0 while none.
    int failure() const { return failure_.load(std::memory_order_acquire); }
    // The run's exit status for the failure; 0 while none.
    int ExitStatus() const;

  private:
    ErrorReporter& errors_;
    std::function<void(int error)> onFailure_;
    std::atomic<int> failure_{0};
};

// One line of stdout per line of the view.
class StdoutView final : public MessageView {
  public:
    explicit StdoutView(CheckedStdout& out) : out_(out) {}
    void AddLine(std::string_view text) override;
    void Clear() override {}
    // With --json the pages go out as JSON records instead of lines.
    bool silent = false;

  private:
    CheckedStdout& out_;
};

// "pelorand-cli: <text>" as one line on stderr.
class StderrReporter final : public ErrorReporter {
  public:
    void ReportError(std::string_view text) override;
};
