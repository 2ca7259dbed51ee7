// Memo1 as the decoder's MessageView. The chain may run on the capture thread or a file run's
// worker; the widget lives on the GUI thread, so lines from elsewhere are collected and handed
// over in one queued call per batch, in order: a run that decodes faster than the view can show
// its lines costs one event and one repaint per batch, not per line.
#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QString>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "common/message_view.h"

class QTextCursor;

class MemoView final : public MessageView {
  public:
    // Enough for days of pages, and bounded so that a week of trace mode cannot exhaust memory:
    // past it the oldest lines go.
    static constexpr int kMaxLines = 100000;

    explicit MemoView(QPlainTextEdit& memo, int maxLines = kMaxLines);

    void AddLine(std::string_view text) override;
    // The line's block on the colour: an alert rule's highlight.
    void AddMarkedLine(std::string_view text, std::string_view background) override;
    void Clear() override;
    // GUI thread: a new size for the view that keeps the line at its top there, or keeps the end
    // in view when it was at the end.
    void Resize(const QSize& size);

  private:
    // A line, or nullopt for a Clear.
    struct Line {
        QString text;
        // Invalid for a line without a highlight.
        QColor background;
    };
    using Change = std::optional<Line>;
    // On the GUI thread with nothing waiting the change is made at once; otherwise it waits in
    // turn behind the others, so that it cannot overtake them.
    void Post(Change change);
    void Flush();
    // Appends at the cursor as appendPlainText does, in a block of its own format.
    void Insert(QTextCursor& cursor, const Line& line);

    QPlainTextEdit& memo_;
    std::mutex mutex_;
    std::vector<Change> waiting_;
    bool posted_ = false;
};
