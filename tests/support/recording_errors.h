// Test double for the error boxes: keeps every reported text, from any thread, and never waits.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_reporter.h"

class RecordingErrors final : public ErrorReporter {
  public:
    void ReportError(std::string_view text) override {
        std::lock_guard lock(mutex_);
        texts_.emplace_back(text);
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};
