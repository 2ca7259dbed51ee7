#include "web/live_feed.h"

#include <algorithm>
#include <filesystem>

#include "outputs/archive_reader.h"

std::vector<std::shared_ptr<const LiveEvent>> LiveClient::Take(std::chrono::milliseconds patience,
                                                               bool& gone) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, patience, [this] { return gone_ || !queue_.empty(); });
    gone = gone_;
    std::vector<std::shared_ptr<const LiveEvent>> events(std::make_move_iterator(queue_.begin()),
                                                         std::make_move_iterator(queue_.end()));
    queue_.clear();
    return events;
}

LiveFeed::LiveFeed(std::string archivePath, std::chrono::milliseconds pollEvery)
    : archivePath_(std::move(archivePath)), pollEvery_(pollEvery) {}

LiveFeed::~LiveFeed() {
    Stop();
}

void LiveFeed::Start() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    FindHead();
    thread_ = std::thread([this] { Loop(); });
}

void LiveFeed::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const auto& client : clients_) {
            std::lock_guard clientLock(client->mutex_);
            client->gone_ = true;
            client->ready_.notify_all();
        }
        clients_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::shared_ptr<LiveClient> LiveFeed::Join(std::int64_t& head) {
    auto client = std::make_shared<LiveClient>();
    std::lock_guard lock(mutex_);
    head = head_;
    if (stopping_)
        client->gone_ = true;
    else
        clients_.push_back(client);
    return client;
}

void LiveFeed::Leave(const std::shared_ptr<LiveClient>& client) {
    std::lock_guard lock(mutex_);
    std::erase(clients_, client);
}

std::size_t LiveFeed::clients() const {
    std::lock_guard lock(mutex_);
    return clients_.size();
}

void LiveFeed::Loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, pollEvery_, [this] { return stopping_; });
        if (stopping_) break;
        lock.unlock();
        Poll();
        lock.lock();
    }
}

bool LiveFeed::FindHead() {
    std::int64_t head = 0;
    const auto failure = NewestArchiveId(archivePath_, head);
    // An archive that is not there yet (the run creates it) starts empty; one that cannot be
    // read for the moment is asked again, rather than all its pages taken for new ones.
    std::error_code error;
    const bool missing = failure && !std::filesystem::exists(archivePath_, error);
    if (failure && !missing) return false;
    std::lock_guard lock(mutex_);
    head_ = failure ? 0 : head;
    headKnown_ = true;
    return true;
}

void LiveFeed::Poll() {
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        known = headKnown_;
    }
    if (!known && !FindHead()) return;
    std::int64_t after = 0;
    {
        std::lock_guard lock(mutex_);
        after = head_;
    }
    std::vector<std::shared_ptr<const LiveEvent>> events;
    ArchiveScan scan;
    scan.afterId = after;
    scan.newestFirst = false;
    scan.limit = 2000;
    ArchiveScanEnd end;
    // An archive not readable for the moment (not created yet, being upgraded) is tried again.
    if (ScanArchive(
            archivePath_, scan,
            [&](std::int64_t id, const ArchivedPage& page) {
                events.push_back(std::make_shared<const LiveEvent>(LiveEvent{id, page}));
                return true;
            },
            end) ||
        events.empty())
        return;
    std::lock_guard lock(mutex_);
    head_ = events.back()->id;
    for (auto client = clients_.begin(); client != clients_.end();) {
        std::lock_guard clientLock((*client)->mutex_);
        if ((*client)->queue_.size() + events.size() > LiveClient::kMaxQueued) {
            (*client)->gone_ = true;
            (*client)->ready_.notify_all();
            client = clients_.erase(client);
            continue;
        }
        (*client)->queue_.insert((*client)->queue_.end(), events.begin(), events.end());
        (*client)->ready_.notify_all();
        ++client;
    }
}
