#include "app/main/level_bar.h"

#include <QMetaObject>
#include <QThread>

LevelBar::LevelBar(QProgressBar& bar) : bar_(bar) {}

void LevelBar::SetPosition(int position) {
    latest_.store(position);
    if (QThread::currentThread() == bar_.thread()) {
        bar_.setValue(position);
        return;
    }
    PostUpdate();
}

void LevelBar::Reset() {
    latest_.store(0);
    PostUpdate();
}

void LevelBar::PostUpdate() {
    if (updateWaiting_.exchange(true)) return;
    QMetaObject::invokeMethod(
        &bar_,
        [this] {
            updateWaiting_.store(false);
            bar_.setValue(latest_.load());
        },
        Qt::QueuedConnection);
}
