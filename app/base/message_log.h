// The window's log of messages: what its outputs met (the archive locked, the broker gone, and
// their return), each with the time it was told, kept for the session so that a problem seen late
// can still be read in full. The newest kMaxMessages are kept.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <deque>

class MessageLog final : public QObject {
    Q_OBJECT

  public:
    static constexpr std::size_t kMaxMessages = 1000;

    struct Message {
        QDateTime time;
        QString text;
    };

    explicit MessageLog(QObject* parent = nullptr) : QObject(parent) {}

    // GUI thread.
    void Add(const QString& text);
    const std::deque<Message>& messages() const { return messages_; }
    // "2026-12-17 21:33:05  Archive waiting: ...", local time, one line per message.
    QString Text() const;

  signals:
    void added(const MessageLog::Message& message);

  private:
    std::deque<Message> messages_;
};

// One message as the log shows it.
QString ShownMessage(const MessageLog::Message& message);
