// Lines reported from another thread (an output's writer or network thread), kept in order for
// the test to read.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class RecordedLines {
  public:
    void operator()(const std::string& line) {
        const std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    std::vector<std::string> Lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
