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

using State = OutputIndicators::State;

void WindowReports::ArchiveNotOpened(const std::string& path, const std::string& reason) {
    indicators_.SetArchive(State::kFailed, "Cannot open the archive " + Text(path) + ": " +
                                               Text(reason) +
                                               ". Pages are shown but not archived.");
}

// Open and writing, but earlier pages are lost: it works, and says why it may be short.
void WindowReports::ArchiveDamaged(const std::string& path, const std::string& reason) {
    indicators_.SetArchive(State::kWorking, "Archive " + Text(path) + ": " + Text(reason) + ".");
}

// The writer keeps the pages and tries again: a lock held by another program passes.
void WindowReports::ArchiveNotWritten(const std::string& path, const std::string& reason) {
    indicators_.SetArchive(State::kWaiting,
                           "Cannot write the archive " + Text(path) + ": " + Text(reason) + ".");
}

void WindowReports::ArchiveNotClosed(const std::string& path, const std::string& reason) {
    indicators_.SetArchive(State::kFailed, "Archive " + Text(path) + ": " + Text(reason) + ".");
}

void WindowReports::MqttUrlRefused(const std::string&, const std::string& reason) {
    indicators_.SetMqtt(State::kFailed, "MQTT: " + Text(reason) + ". Pages are not published.");
}

// The publisher reconnects on its own and keeps the pages meanwhile, up to its bound.
void WindowReports::MqttTrouble(const std::string& reason) {
    indicators_.SetMqtt(State::kWaiting, "MQTT " + Text(reason) + ".");
}

void WindowReports::MqttNotDelivered(const std::string& url, const std::string& reason) {
    indicators_.SetMqtt(State::kFailed, "MQTT " + Text(url) + ": " + Text(reason) + ".");
}
