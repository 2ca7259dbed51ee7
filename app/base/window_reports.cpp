#include "app/base/window_reports.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QStatusBar>
#include <QThread>

namespace {
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}
}  // namespace

void ShowNote(QMainWindow& window, const QString& text) {
    QStatusBar* bar = window.statusBar();
    constexpr int kShown = WindowReports::kNoteMilliseconds;
    if (QThread::currentThread() == bar->thread()) {
        bar->showMessage(text, kShown);
        return;
    }
    QMetaObject::invokeMethod(
        bar, [bar, text] { bar->showMessage(text, kShown); }, Qt::QueuedConnection);
}

void WindowReports::LogNotCreated(const std::string& path, const std::string& reason) {
    errors_.ReportError("Cannot create the log file " + path + ": " + reason +
                        ". Pages are shown but not logged.");
}

void WindowReports::ArchiveNotOpened(const std::string& path, const std::string& reason) {
    ShowNote(window_, "Cannot open the archive " + Text(path) + ": " + Text(reason) +
                          ". Pages are shown but not archived.");
}

void WindowReports::ArchiveDamaged(const std::string& path, const std::string& reason) {
    ShowNote(window_, "Archive " + Text(path) + ": " + Text(reason) + ".");
}

void WindowReports::ArchiveNotWritten(const std::string& path, const std::string& reason) {
    ShowNote(window_, "Cannot write the archive " + Text(path) + ": " + Text(reason) + ".");
}

void WindowReports::ArchiveNotClosed(const std::string& path, const std::string& reason) {
    ShowNote(window_, "Archive " + Text(path) + ": " + Text(reason) + ".");
}

void WindowReports::MqttUrlRefused(const std::string&, const std::string& reason) {
    ShowNote(window_, "MQTT: " + Text(reason) + ". Pages are not published.");
}

void WindowReports::MqttTrouble(const std::string& reason) {
    ShowNote(window_, "MQTT " + Text(reason) + ".");
}

void WindowReports::MqttNotDelivered(const std::string& url, const std::string& reason) {
    ShowNote(window_, "MQTT " + Text(url) + ": " + Text(reason) + ".");
}
