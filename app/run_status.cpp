#include "app/run_status.h"

#include <QMetaObject>
#include <QStatusBar>
#include <QThread>

RunStatus::RunStatus(QStatusBar& bar) : label_(*new QLabel(&bar)) {
    label_.setObjectName("Panel4");
    bar.addWidget(&label_, 1);
}

bool RunStatus::Accept(const PageEvent&) {
    ++pages_;
    PostShow();
    return true;
}

void RunStatus::SetInput(const QString& input) {
    input_ = input;
    Show();
}

void RunStatus::RunStarted() {
    pages_.store(0);
    running_ = true;
    Show();
}

void RunStatus::RunEnded() {
    running_ = false;
    Show();
}

void RunStatus::Show() {
    const int pages = pages_.load();
    QString text = input_;
    if (running_) text += " \u2013 running";
    if (running_ || pages > 0) text += pages == 1 ? QString(", 1 page") : QString(", %1 pages").arg(pages);
    label_.setText(text);
}

// Only the newest count matters, so at most one update waits at a time, as for the level bar.
void RunStatus::PostShow() {
    if (QThread::currentThread() == label_.thread()) {
        Show();
        return;
    }
    if (showWaiting_.exchange(true)) return;
    QMetaObject::invokeMethod(
        &label_,
        [this] {
            showWaiting_.store(false);
            Show();
        },
        Qt::QueuedConnection);
}
