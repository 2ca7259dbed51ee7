// What a run session's outputs meet, told to the front end, which words it in its own way (the
// command-line tool on stderr, the window on its status line or in a box). Calls marked "any
// thread" come from the archive's writer or the publisher's thread.
#pragma once

#include <string>

class SessionReports {
  public:
    virtual ~SessionReports() = default;
    virtual void LogNotCreated(const std::string& path, const std::string& reason) = 0;
    // The run's first failed write to the log. The view has its own line for it already, which is
    // all the window shows.
    virtual void LogNotWritten(const std::string& /*path*/, const std::string& /*reason*/) {}
    virtual void ArchiveNotOpened(const std::string& path, const std::string& reason) = 0;
    // Opened, but pages archived earlier are lost (a damaged write-ahead log).
    virtual void ArchiveDamaged(const std::string& path, const std::string& reason) = 0;
    // Any thread.
    virtual void ArchiveNotWritten(const std::string& path, const std::string& reason) = 0;
    virtual void ArchiveNotClosed(const std::string& path, const std::string& reason) = 0;
    virtual void MqttUrlRefused(const std::string& url, const std::string& reason) = 0;
    // Any thread.
    virtual void MqttTrouble(const std::string& reason) = 0;
    virtual void MqttNotDelivered(const std::string& url, const std::string& reason) = 0;
    // At a run's end: an alert rule whose commands or posts did not all happen ("rule \"Fire\": 2
    // page(s) not delivered to ...").
    virtual void AlertNotDone(const std::string& /*sentence*/) {}
};
