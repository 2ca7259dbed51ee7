#include "app/base/message_log.h"

void MessageLog::Add(const QString& text) {
    messages_.push_back({QDateTime::currentDateTime(), text});
    if (messages_.size() > kMaxMessages) messages_.pop_front();
    emit added(messages_.back());
}

QString MessageLog::Text() const {
    QString text;
    for (const Message& message : messages_) text += ShownMessage(message) + '\n';
    return text;
}

QString ShownMessage(const MessageLog::Message& message) {
    return message.time.toString("yyyy-MM-dd HH:mm:ss") + "  " + message.text;
}
