#include "app/base/memo_view.h"

#include <QMetaObject>
#include <QScrollBar>
#include <QString>
#include <QTextBlock>
#include <QTextLayout>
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

void MemoView::Resize(const QSize& size) {
    QScrollBar& bar = *memo_.verticalScrollBar();
    const bool atEnd = bar.value() == bar.maximum();
    const int top = memo_.cursorForPosition(QPoint(0, 0)).position();
    memo_.resize(size);
    if (atEnd) {
        bar.setValue(bar.maximum());
        return;
    }
    // The bar counts wrapped lines, which the new width has changed.
    const QTextBlock block = memo_.document()->findBlock(top);
    int line = block.firstLineNumber();
    if (const QTextLayout* layout = block.layout()) {
        const QTextLine within = layout->lineForTextPosition(top - block.position());
        if (within.isValid()) line += within.lineNumber();
    }
    bar.setValue(line);
}
