// Between the capture device object and the window's boxes: what the device reports, in plain
// words (without the name of the layer's call that failed), and each cause once per Start. A
// missing sound card fails the format query and then the open with the same text: one box.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "common/error_reporter.h"

class DeviceReports final : public ErrorReporter {
  public:
    explicit DeviceReports(ErrorReporter& boxes) : boxes_(boxes) {}

    // From any thread.
    void ReportError(std::string_view text) override;
    // A new Start: every cause may be told again.
    void NewStart();

    // The text as the window shows it.
    static std::string Plain(std::string_view text);

  private:
    ErrorReporter& boxes_;
    std::mutex mutex_;
    std::set<std::string> told_;
};
