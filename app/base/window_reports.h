// What the run session's outputs meet, as the window says it: a log that cannot be created in a
// box, the archive's and the broker's troubles on their indicators in the status bar, where they
// stay until the output's state changes again. The run goes on.
#pragma once

#include <QString>

#include "app/base/output_indicators.h"
#include "common/error_reporter.h"
#include "session/session_reports.h"

class QMainWindow;

// From any thread: the status line shows the text on the GUI thread, for kNoteMilliseconds.
void ShowNote(QMainWindow& window, const QString& text);

class WindowReports final : public SessionReports {
  public:
    // How long a problem stays on the status line.
    static constexpr int kNoteMilliseconds = 20000;

    WindowReports(OutputIndicators& indicators, ErrorReporter& errors)
        : indicators_(indicators), errors_(errors) {}

    void LogNotCreated(const std::string& path, const std::string& reason) override;
    void ArchiveNotOpened(const std::string& path, const std::string& reason) override;
    void ArchiveDamaged(const std::string& path, const std::string& reason) override;
    void ArchiveNotWritten(const std::string& path, const std::string& reason) override;
    void ArchiveNotClosed(const std::string& path, const std::string& reason) override;
    void MqttUrlRefused(const std::string& url, const std::string& reason) override;
    void MqttTrouble(const std::string& reason) override;
    void MqttNotDelivered(const std::string& url, const std::string& reason) override;

  private:
    OutputIndicators& indicators_;
    ErrorReporter& errors_;
};
