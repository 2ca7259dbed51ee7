// What the run session's outputs meet, as pelorand-cli says it: one line on stderr each. A sink
// that cannot be used costs its output only; the run goes on.
#pragma once

#include <string>

#include "common/error_reporter.h"
#include "session/session_reports.h"

class CliReports final : public SessionReports {
  public:
    explicit CliReports(ErrorReporter& errors) : errors_(errors) {}

    void LogNotCreated(const std::string& path, const std::string& reason) override {
        errors_.ReportError("cannot create the log file " + path + ": " + reason +
                            "; pages are shown but not logged");
    }
    void LogNotWritten(const std::string& path, const std::string& reason) override {
        errors_.ReportError("cannot write the log file " + path + ": " + reason +
                            "; pages are shown but the log is incomplete");
        logIncomplete_ = true;
    }
    void ArchiveNotOpened(const std::string& path, const std::string& reason) override {
        errors_.ReportError("archive " + path + ": " + reason + "; pages are not archived");
    }
    void ArchiveDamaged(const std::string& path, const std::string& reason) override {
        errors_.ReportError("archive " + path + ": " + reason);
    }
    void ArchiveNotWritten(const std::string& path, const std::string& reason) override {
        errors_.ReportError("archive " + path + ": " + reason);
    }
    void ArchiveNotClosed(const std::string& path, const std::string& reason) override {
        errors_.ReportError("archive " + path + ": " + reason);
    }
    // The command line has checked the URL already.
    void MqttUrlRefused(const std::string&, const std::string&) override {}
    void MqttTrouble(const std::string& reason) override { errors_.ReportError(reason); }
    void MqttNotDelivered(const std::string& url, const std::string& reason) override {
        errors_.ReportError(url + ": " + reason);
    }
    void AlertNotDone(const std::string& sentence) override { errors_.ReportError(sentence); }

    // A write to the log failed this run: it ends with a failure status.
    bool logIncomplete() const { return logIncomplete_; }

  private:
    ErrorReporter& errors_;
    bool logIncomplete_ = false;
};
