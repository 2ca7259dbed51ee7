// The live stream's source: one thread that looks for new rows in the archive every few tens of
// milliseconds and hands each to every client's bounded queue. The archive's row id is the
// event's id, so that a client that comes back with the last id it saw is given the rows after
// it from the archive and then the live ones, without gap or repeat. A client whose queue is
// full is dropped: a slow browser never holds up the feed, let alone decoding.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "outputs/archived_page.h"

struct LiveEvent {
    std::int64_t id = 0;
    ArchivedPage page;
};

class LiveClient {
  public:
    static constexpr std::size_t kMaxQueued = 4096;

    // The next events (shared by every client), waiting up to `patience`; empty on time out. Sets
    // `gone` when the client was dropped or the feed stopped.
    std::vector<std::shared_ptr<const LiveEvent>> Take(std::chrono::milliseconds patience,
                                                       bool& gone);

  private:
    friend class LiveFeed;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::shared_ptr<const LiveEvent>> queue_;
    bool gone_ = false;
};

class LiveFeed {
  public:
    LiveFeed(std::string archivePath, std::chrono::milliseconds pollEvery);
    LiveFeed(const LiveFeed&) = delete;
    LiveFeed& operator=(const LiveFeed&) = delete;
    ~LiveFeed();

    void Start();
    void Stop();

    // A new client: from `head` on (returned) it is given every new row; rows up to head it reads
    // from the archive itself.
    std::shared_ptr<LiveClient> Join(std::int64_t& head);
    void Leave(const std::shared_ptr<LiveClient>& client);
    std::size_t clients() const;

  private:
    void Loop();
    void Poll();
    // The archive's newest id, from which on rows are new; false when it cannot be read yet.
    bool FindHead();

    std::string archivePath_;
    std::chrono::milliseconds pollEvery_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::int64_t head_ = 0;
    bool headKnown_ = false;
    std::vector<std::shared_ptr<LiveClient>> clients_;
    std::thread thread_;
};
