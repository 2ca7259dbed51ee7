// rtl_tcp on a thread of its own: the connection's IQ into the ring as it arrives, so that the
// network is read while the run decodes. A dropped connection is said once, marked in the ring as
// a gap, and reconnected with growing pauses until it is back or the run stops.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "live/iq_ring.h"
#include "radio/rtl_tcp_client.h"

namespace live {

class RtlTcpReader {
  public:
    // The first pause after a drop, doubled after each failed attempt up to the last.
    static constexpr int kFirstPauseMs = 250;
    static constexpr int kLongestPauseMs = 8000;
    // Each attempt waits this long at most for the connection and for the greeting.
    static constexpr int kConnectTimeoutMs = 3000;

    RtlTcpReader(radio::RtlTcpAddress address, radio::RtlTcpSettings settings, IqRing& ring)
        : address_(std::move(address)), settings_(settings), ring_(ring) {}
    ~RtlTcpReader() { Stop(); }
    RtlTcpReader(const RtlTcpReader&) = delete;
    RtlTcpReader& operator=(const RtlTcpReader&) = delete;

    // Connects on the caller's thread (nullopt when streaming, else why not, in one sentence),
    // then reads on the reader's own.
    std::optional<std::string> Start();
    // Bounded: a read waits a fifth of a second, an attempt to reconnect its timeout at most.
    void Stop();
    // Connections dropped this run.
    std::int64_t drops() const { return drops_; }

  private:
    void Loop();
    // Back once connected; false when stopped first.
    bool Reconnect();
    // False when stopped during the pause.
    bool Pause(int ms);

    radio::RtlTcpAddress address_;
    radio::RtlTcpSettings settings_;
    IqRing& ring_;
    radio::RtlTcpClient client_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::atomic<std::int64_t> drops_ = 0;
};

}  // namespace live
