// The command-line tool's ends of the chain: the view is standard output, errors go to stderr.
#pragma once

#include <string_view>

#include "common/error_reporter.h"
#include "common/message_view.h"

// One line of stdout per line of the view, written out at once so that pipes see each page.
class StdoutView final : public MessageView {
  public:
    void AddLine(std::string_view text) override;
    void Clear() override {}
    // With --json the pages go out as JSON records instead of lines.
    bool silent = false;
};

// "pelorand-cli: <text>" as one line on stderr.
class StderrReporter final : public ErrorReporter {
  public:
    void ReportError(std::string_view text) override;
};
