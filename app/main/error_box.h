// The window's ErrorReporter: the modal "Error" box with OK and Cancel. It never blocks its
// caller: each report is queued to the GUI thread, and the boxes open there one at a time in the
// order the reports arose, the next when the previous is closed, so a failure that gives several
// reports is read in its own order. Which button closes a box changes nothing else.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <deque>
#include <string_view>

#include "common/error_reporter.h"

class QMessageBox;
class QWidget;

class ErrorBox final : public QObject, public ErrorReporter {
    Q_OBJECT

  public:
    // The boxes are centred on, and owned by, parent.
    explicit ErrorBox(QWidget& parent);
    void ReportError(std::string_view text) override;

    // Reports not yet shown, the open box's excluded.
    std::size_t waiting() const { return waiting_.size(); }

  private:
    void Enqueue(const QString& message);
    void ShowNext();

    QWidget& parent_;
    // GUI thread only: reports from elsewhere reach it as queued calls.
    std::deque<QString> waiting_;
    // Reports posted but not yet queued: while any are, one from the GUI thread is posted too,
    // so that it cannot overtake them.
    std::atomic<int> posted_{0};
    QPointer<QMessageBox> open_;
};
