#include "live/iq_ring.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace live {

IqRing::IqRing(std::size_t capacityBytes) : buffer_(capacityBytes / 2 * 2) {}

IqRing::Event& IqRing::EventHere() {
    if (events_.empty() || events_.back().at != written_) {
        events_.emplace_back();
        events_.back().at = written_;
    }
    return events_.back();
}

void IqRing::Write(std::span<const std::uint8_t> bytes) {
    {
        const std::lock_guard lock(mutex_);
        if (closed_ || bytes.empty()) return;
        const auto room = static_cast<std::int64_t>(buffer_.size()) - (written_ - read_);
        if (static_cast<std::int64_t>(bytes.size()) > room) {
            Event& event = EventHere();
            event.gap = true;
            event.lostSamples += static_cast<std::int64_t>(bytes.size() / 2);
            event.firstOverrun = event.firstOverrun || overruns_ == 0;
            lost_ += static_cast<std::int64_t>(bytes.size() / 2);
            if (!dropping_) ++overruns_;
            dropping_ = true;
            return;
        }
        dropping_ = false;
        const std::size_t size = buffer_.size();
        const auto at = static_cast<std::size_t>(written_ % static_cast<std::int64_t>(size));
        const std::size_t first = std::min(bytes.size(), size - at);
        std::memcpy(buffer_.data() + at, bytes.data(), first);
        std::memcpy(buffer_.data(), bytes.data() + first, bytes.size() - first);
        written_ += static_cast<std::int64_t>(bytes.size());
    }
    changed_.notify_one();
}

void IqRing::MarkGap(std::string note) {
    {
        const std::lock_guard lock(mutex_);
        Event& event = EventHere();
        event.gap = true;
        event.note = std::move(note);
    }
    changed_.notify_one();
}

void IqRing::Say(std::string note) {
    {
        const std::lock_guard lock(mutex_);
        // A note of its own, after whatever else happened here.
        events_.emplace_back();
        events_.back().at = written_;
        events_.back().note = std::move(note);
    }
    changed_.notify_one();
}

void IqRing::Close(std::optional<std::string> problem) {
    {
        const std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
        problem_ = std::move(problem);
    }
    changed_.notify_one();
}

IqRing::Piece IqRing::Read(std::span<std::uint8_t> out, int waitMs) {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return written_ > read_ || !events_.empty() || closed_; };
    changed_.wait_for(lock, std::chrono::milliseconds(waitMs), ready);
    Piece piece;
    while (!events_.empty() && events_.front().at == read_) {
        Event& event = events_.front();
        piece.gap = piece.gap || event.gap;
        piece.lostSamples += event.lostSamples;
        piece.firstOverrun = piece.firstOverrun || event.firstOverrun;
        if (event.note) piece.notes.push_back(std::move(*event.note));
        events_.pop_front();
    }
    const std::int64_t until = events_.empty() ? written_ : events_.front().at;
    const std::size_t size = buffer_.size();
    const std::size_t take = std::min(static_cast<std::size_t>(until - read_), out.size() / 2 * 2);
    const auto at = static_cast<std::size_t>(read_ % static_cast<std::int64_t>(size));
    const std::size_t first = std::min(take, size - at);
    std::memcpy(out.data(), buffer_.data() + at, first);
    std::memcpy(out.data() + first, buffer_.data(), take - first);
    read_ += static_cast<std::int64_t>(take);
    piece.bytes = take;
    piece.closed = closed_ && read_ == written_ && events_.empty();
    return piece;
}

std::int64_t IqRing::lostSamples() const {
    const std::lock_guard lock(mutex_);
    return lost_;
}

std::int64_t IqRing::overruns() const {
    const std::lock_guard lock(mutex_);
    return overruns_;
}

std::optional<std::string> IqRing::problem() const {
    const std::lock_guard lock(mutex_);
    return problem_;
}

}  // namespace live
