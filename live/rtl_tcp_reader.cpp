#include "live/rtl_tcp_reader.h"

#include <chrono>
#include <vector>

namespace live {

namespace {

// About 7 ms of IQ at 2.4 MS/s a read: small enough that the ring fills evenly.
constexpr std::size_t kReadBytes = 32768;

}  // namespace

std::optional<std::string> RtlTcpReader::Start() {
    if (auto failure = client_.Connect(address_, settings_)) return failure;
    thread_ = std::thread([this] { Loop(); });
    return std::nullopt;
}

void RtlTcpReader::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    if (thread_.joinable()) thread_.join();
    client_.Close();
}

bool RtlTcpReader::Pause(int ms) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
}

void RtlTcpReader::Loop() {
    std::vector<std::uint8_t> bytes(kReadBytes);
    while (Pause(0)) {
        const std::size_t got = client_.ReadBytes(bytes);
        if (got > 0) {
            ring_.Write(std::span(bytes.data(), got));
            continue;
        }
        if (client_.open()) continue;
        ++drops_;
        ring_.MarkGap(client_.problem().value_or("lost rtl_tcp at " + address_.Text()) +
                      "; reconnecting");
        if (!Reconnect()) break;
        ring_.Say("reconnected to rtl_tcp at " + address_.Text());
    }
    ring_.Close();
}

bool RtlTcpReader::Reconnect() {
    for (int pause = kFirstPauseMs;; pause = std::min(2 * pause, kLongestPauseMs)) {
        if (!Pause(pause)) return false;
        if (!client_.Connect(address_, settings_, kConnectTimeoutMs)) return true;
    }
}

}  // namespace live
