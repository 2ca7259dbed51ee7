// One viewer's live stream (server-sent events), apart from the HTTP library: the rows after the
// viewer's last event id read from the archive first, then the live feed's, each page once, as
// text chunks the server writes out at the viewer's pace.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "web/live_feed.h"
#include "web/pages_query.h"
#include "web/web_access.h"

class EventStream {
  public:
    // Rows read from the archive per chunk while catching up.
    static constexpr std::size_t kCatchUpRows = 200;

    EventStream(LiveFeed& feed, const WebAccess& access, const AliasBook& aliases, Viewer viewer,
                PagesQuery query, std::string archivePath, std::optional<std::int64_t> lastEventId,
                std::chrono::seconds heartbeat);
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;
    ~EventStream();

    // The next chunk to send (possibly empty), waiting up to `patience` for live pages. False
    // when the stream is over: the viewer fell too far behind, or the feed stopped.
    bool Next(std::string& chunk, std::chrono::milliseconds patience);

  private:
    void Add(std::string& chunk, std::int64_t id, const ArchivedPage& page) const;
    bool CatchUp(std::string& chunk);

    LiveFeed& feed_;
    const WebAccess& access_;
    const AliasBook& aliases_;
    Viewer viewer_;
    PagesQuery query_;
    std::string archivePath_;
    std::shared_ptr<LiveClient> client_;
    std::int64_t head_ = 0;
    std::optional<std::int64_t> catchUpAfter_;
    bool started_ = false;
    std::chrono::seconds heartbeat_;
    std::chrono::steady_clock::time_point lastSent_;
};
