#include "app/base/memo_view.h"

#include <QMetaObject>
#include <QScrollBar>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextLayout>
#include <QThread>

MemoView::MemoView(QPlainTextEdit& memo, int maxLines) : memo_(memo) {
    memo_.setMaximumBlockCount(maxLines);
}

void MemoView::Post(Change change) {
    const bool onGuiThread = QThread::currentThread() == memo_.thread();
    bool queued = false;
    bool post = false;
    {
        const std::lock_guard lock(mutex_);
        if (!onGuiThread || !waiting_.empty()) {
            waiting_.push_back(std::move(change));
            queued = true;
            post = !posted_;
            posted_ = true;
        }
    }
    if (post)
        QMetaObject::invokeMethod(
            &memo_, [this] { Flush(); }, Qt::QueuedConnection);
    if (queued) return;
    const bool marked =
        change &&
        (change->background.isValid() ||
         memo_.document()->lastBlock().blockFormat().hasProperty(QTextFormat::BackgroundBrush));
    if (marked) {
        // A highlighted line, or the first after one: a block with a format of its own.
        QScrollBar& bar = *memo_.verticalScrollBar();
        const bool atEnd = bar.value() == bar.maximum();
        QTextCursor cursor(memo_.document());
        cursor.movePosition(QTextCursor::End);
        Insert(cursor, *change);
        if (atEnd) bar.setValue(bar.maximum());
    } else if (change) {
        memo_.appendPlainText(change->text);
    } else {
        memo_.clear();
    }
}

void MemoView::Flush() {
    std::vector<Change> changes;
    {
        const std::lock_guard lock(mutex_);
        changes.swap(waiting_);
        posted_ = false;
    }
    // The lines in a row go in as one edit, laid out once; each as appendPlainText would add it
    // (the first line of an empty view goes into its first block), and the end stays in view
    // when it was.
    QScrollBar& bar = *memo_.verticalScrollBar();
    QTextDocument& document = *memo_.document();
    std::size_t at = 0;
    while (at < changes.size()) {
        if (!changes[at]) {
            memo_.clear();
            ++at;
            continue;
        }
        const bool atEnd = bar.value() == bar.maximum();
        QTextCursor cursor(&document);
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        for (; at < changes.size() && changes[at]; ++at) Insert(cursor, *changes[at]);
        cursor.endEditBlock();
        if (atEnd) bar.setValue(bar.maximum());
    }
}

void MemoView::Insert(QTextCursor& cursor, const Line& line) {
    QTextBlockFormat format;
    if (line.background.isValid()) format.setBackground(line.background);
    // A new block takes its format as given, not the one before it: a highlight ends with its
    // page.
    if (!memo_.document()->isEmpty()) {
        cursor.insertBlock(format);
    } else if (line.background.isValid() ||
               cursor.blockFormat().hasProperty(QTextFormat::BackgroundBrush)) {
        cursor.setBlockFormat(format);
    }
    cursor.insertText(line.text);
}

void MemoView::AddLine(std::string_view text) {
    Post(Line{QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QColor()});
}

void MemoView::AddMarkedLine(std::string_view text, std::string_view background) {
    Post(Line{
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
        QColor(QString::fromLatin1(background.data(), static_cast<qsizetype>(background.size())))});
}

void MemoView::Clear() {
    Post(std::nullopt);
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
