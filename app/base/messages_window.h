// View > Messages: the message log in a window of its own, newest at the end, opened from the
// menu or by a click on the archive's or the broker's indicator.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include "app/base/message_log.h"

class MessagesWindow final : public QWidget {
    Q_OBJECT

  public:
    explicit MessagesWindow(const MessageLog& log, QWidget* parent = nullptr);

    QString text() const { return view_->toPlainText(); }

  private:
    QPlainTextEdit* view_;
};
