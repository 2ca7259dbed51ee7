#include "app/base/messages_window.h"

#include <QVBoxLayout>

MessagesWindow::MessagesWindow(const MessageLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName("Messages");
    setWindowTitle("Pelorand \u2013 Messages");
    view_ = new QPlainTextEdit(this);
    view_->setObjectName("MessagesText");
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view_->setPlaceholderText("No messages since the program started.");
    view_->setMaximumBlockCount(static_cast<int>(MessageLog::kMaxMessages));
    for (const MessageLog::Message& message : log.messages())
        view_->appendPlainText(ShownMessage(message));
    connect(&log, &MessageLog::added, this, [this](const MessageLog::Message& message) {
        view_->appendPlainText(ShownMessage(message));
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    resize(640, 260);
}
