#include "app/main/run_status.h"

#include <QMetaObject>
#include <QStatusBar>
#include <QThread>

RunStatus::RunStatus(QStatusBar& bar) : label_(*new QLabel(&bar)) {
    label_.setObjectName("Panel4");
    bar.addWidget(&label_, 1);
}

void RunStatus::Accept(const PageRecord&) {
    ++pages_;
    PostShow();
}

void RunStatus::SetInput(const QString& input) {
    input_ = input;
    advice_.clear();
    // The last run's count belongs to the input it read.
    if (!running_) pages_.store(0);
    Show();
}

void RunStatus::RunStarted() {
    pages_.store(0);
    running_ = true;
    progress_.clear();
    lost_.clear();
    advice_.clear();
    Show();
}

void RunStatus::RunEnded() {
    running_ = false;
    progress_.clear();
    Show();
}

void RunStatus::SetProgress(double seconds, std::optional<double> fraction) {
    if (fraction) {
        progress_ = QString("%1%").arg(static_cast<int>(*fraction * 100));
    } else {
        const auto whole = static_cast<long long>(seconds);
        progress_ = whole >= 3600
                        ? QString("%1:%2:%3")
                              .arg(whole / 3600)
                              .arg(whole / 60 % 60, 2, 10, QChar('0'))
                              .arg(whole % 60, 2, 10, QChar('0'))
                        : QString("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QChar('0'));
    }
    Show();
}

void RunStatus::StartFailed(const QString& advice) {
    advice_ = advice;
    Show();
}

void RunStatus::SetLost(const QString& lost) {
    lost_ = lost;
    Show();
}

void RunStatus::Show() {
    const int pages = pages_.load();
    QString text = input_;
    if (!advice_.isEmpty()) {
        label_.setText(text + " \u2013 " + advice_);
        return;
    }
    if (running_) text += " \u2013 running";
    if (running_ && !progress_.isEmpty()) text += " " + progress_;
    if (running_ || pages > 0)
        text += pages == 1 ? QString(", 1 page") : QString(", %1 pages").arg(pages);
    if (!lost_.isEmpty()) text += ", " + lost_;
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
