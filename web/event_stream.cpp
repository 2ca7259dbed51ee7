#include "web/event_stream.h"

#include <algorithm>

#include "web/pages_api.h"

EventStream::EventStream(LiveFeed& feed, const WebAccess& access, const AliasBook& aliases,
                         Viewer viewer, PagesQuery query, std::string archivePath,
                         std::optional<std::int64_t> lastEventId, std::chrono::seconds heartbeat)
    : feed_(feed),
      access_(access),
      aliases_(aliases),
      viewer_(viewer),
      query_(std::move(query)),
      archivePath_(std::move(archivePath)),
      heartbeat_(heartbeat),
      lastSent_(std::chrono::steady_clock::now()) {
    client_ = feed_.Join(head_);
    if (lastEventId && *lastEventId < head_) catchUpAfter_ = *lastEventId;
}

EventStream::~EventStream() {
    feed_.Leave(client_);
}

void EventStream::Add(std::string& chunk, std::int64_t id, const ArchivedPage& page) const {
    if (!Visible(access_, viewer_, page) || !query_.Passes(page)) return;
    const bool hideText = viewer_ != Viewer::kKnown && access_.settings().hideText;
    // A hidden text is not searched by those it is hidden from.
    if (hideText && query_.match) return;
    if (!query_.scan.rics.empty() && std::find(query_.scan.rics.begin(), query_.scan.rics.end(),
                                               page.ric) == query_.scan.rics.end())
        return;
    chunk +=
        "id: " + std::to_string(id) + "\ndata: " + EventJson(id, page, hideText, aliases_) + "\n\n";
}

bool EventStream::CatchUp(std::string& chunk) {
    ArchiveScan scan;
    scan.afterId = catchUpAfter_;
    scan.beforeId = head_ + 1;
    scan.newestFirst = false;
    scan.limit = kCatchUpRows;
    scan.maxScanned = kCatchUpRows;
    ArchiveScanEnd end;
    const auto failure = ScanArchive(
        archivePath_, scan,
        [&](std::int64_t id, const ArchivedPage& page) {
            Add(chunk, id, page);
            return true;
        },
        end);
    if (failure) return false;
    if (end.exhausted || !end.lastId || *end.lastId >= head_)
        catchUpAfter_.reset();
    else
        catchUpAfter_ = end.lastId;
    return true;
}

bool EventStream::Next(std::string& chunk, std::chrono::milliseconds patience) {
    chunk.clear();
    if (!started_) {
        started_ = true;
        // How soon a browser comes back after the connection is lost.
        chunk = "retry: 2000\n\n";
        return true;
    }
    if (query_.nothing) {
        bool gone = false;
        client_->Take(patience, gone);
        return !gone;
    }
    if (catchUpAfter_) return CatchUp(chunk);
    bool gone = false;
    for (const auto& event : client_->Take(patience, gone)) Add(chunk, event->id, event->page);
    if (gone) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!chunk.empty()) {
        lastSent_ = now;
    } else if (now - lastSent_ >= heartbeat_) {
        chunk = ": still here\n\n";
        lastSent_ = now;
    }
    return true;
}
