// What the run session's outputs meet, as the window says it: a log that cannot be created in a
// box, the archive's and the broker's troubles on the status line for a while. The run goes on.
#pragma once

#include <QString>

#include "common/error_reporter.h"
#include "session/session_reports.h"

class QMainWindow;

// From any thread: the status line shows the text on the GUI thread, for kNoteMilliseconds.
void ShowNote(QMainWindow& window, const QString& text);

class WindowReports final : public SessionReports {
  public:
    // How long a problem stays on the status line.
    static constexpr int kNoteMilliseconds = 20000;

    WindowReports(QMainWindow& window, ErrorReporter& errors) : window_(window), errors_(errors) {}

    void LogNotCreated(const std::string& path, const std::string& reason) override;
    void ArchiveNotOpened(const std::string& path, const std::string& reason) override;
    void ArchiveDamaged(const std::string& path, const std::string& reason) override;
    void ArchiveNotWritten(const std::string& path, const std::string& reason) override;
    void ArchiveNotClosed(const std::string& path, const std::string& reason) override;
    void MqttUrlRefused(const std::string& url, const std::string& reason) override;
    void MqttTrouble(const std::string& reason) override;
    void MqttNotDelivered(const std::string& url, const std::string& reason) override;

  private:
    QMainWindow& window_;
    ErrorReporter& errors_;
};
