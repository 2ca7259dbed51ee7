#include "app/memo_view.h"

#include <QMetaObject>
#include <QString>
#include <QThread>

MemoView::MemoView(QPlainTextEdit& memo, int maxLines) : memo_(memo) {
    memo_.setMaximumBlockCount(maxLines);
}

template <typename Call>
void MemoView::OnGuiThread(Call call) {
    if (QThread::currentThread() == memo_.thread() && waiting_.load() == 0) {
        call();
        return;
    }
    ++waiting_;
    QMetaObject::invokeMethod(
        &memo_,
        [this, call] {
            call();
            --waiting_;
        },
        Qt::QueuedConnection);
}

void MemoView::AddLine(std::string_view text) {
    const QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    OnGuiThread([this, line] { memo_.appendPlainText(line); });
}

void MemoView::Clear() {
    OnGuiThread([this] { memo_.clear(); });
}
