// Checks made in a death test's child process, for scenarios that leave a call hanging for good
// (a device given up): each failed check is one line on stderr, and End leaves with _Exit, status
// 0 when every check held, so that the parent's EXPECT_EXIT sees the outcome.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

class ChildChecks {
  public:
    void Expect(bool held, const std::string& what) {
        if (held) return;
        std::fprintf(stderr, "failed: %s\n", what.c_str());
        failed_ = true;
    }
    [[noreturn]] void End() const {
        std::fflush(stderr);
        std::_Exit(failed_ ? 1 : 0);
    }

  private:
    bool failed_ = false;
};
