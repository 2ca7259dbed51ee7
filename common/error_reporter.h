// How a failure reaches the user: the window shows a modal "Error" box on the GUI thread,
// the command-line tool writes one line to stderr.
#pragma once

#include <string_view>

class ErrorReporter {
  public:
    virtual ~ErrorReporter() = default;
    // Must not wait for the user when called off the GUI thread.
    virtual void ReportError(std::string_view text) = 0;
};
