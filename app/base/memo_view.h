// Memo1 as the decoder's MessageView. The chain may run on the capture thread; the widget lives
// on the GUI thread, so lines from elsewhere travel as queued calls, which keep their order.
#pragma once

#include <QPlainTextEdit>
#include <atomic>
#include <string_view>

#include "common/message_view.h"

class MemoView final : public MessageView {
  public:
    // Enough for days of pages, and bounded so that a week of trace mode cannot exhaust memory:
    // past it the oldest lines go.
    static constexpr int kMaxLines = 100000;

    explicit MemoView(QPlainTextEdit& memo, int maxLines = kMaxLines);

    void AddLine(std::string_view text) override;
    void Clear() override;
    // GUI thread: a new size for the view that keeps the line at its top there, or keeps the end
    // in view when it was at the end.
    void Resize(const QSize& size);

  private:
    template <typename Call>
    void OnGuiThread(Call call);

    QPlainTextEdit& memo_;
    // Calls posted but not yet run: while any are waiting, a call on the GUI thread queues too,
    // so that it cannot overtake them.
    std::atomic<int> waiting_{0};
};
