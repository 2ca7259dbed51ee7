// A test-side rtl_tcp server on 127.0.0.1, for the client's tests and pelorand-cli's.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace testsupport {

// "RTL0", an R820T tuner (5) and its 29 gains.
inline const std::vector<std::uint8_t> kRtlTcpGreeting = {'R', 'T', 'L', '0', 0, 0,
                                                          0,   5,   0,   0,   0, 29};

// rtl_tcp one connection at a time: greets, takes the six setting commands (each wait bounded),
// streams that connection's bytes in pieces of odd sizes and hangs up; without a greeting it hangs
// up at once. Given several streams, it serves each to the next connection, as a server that drops
// its client and takes it back. Listening but never serving, it accepts connections in the kernel
// and says nothing.
class FakeRtlTcp {
  public:
    struct Pace {
        // Bytes a second, as a dongle delivers them; 0 as fast as the client takes them.
        double bytesPerSecond = 0.0;
        // The last connection stays open after its stream until the client leaves (5 minutes
        // at most), as a live server does.
        bool holdLast = false;
        // Before each stream after the first, this many connections are hung up at once, as by
        // a server that is not ready yet.
        int hangUpsBetween = 0;
    };

    FakeRtlTcp() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~FakeRtlTcp() {
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }

    void Serve(std::vector<std::uint8_t> greeting, std::vector<std::uint8_t> stream) {
        ServeInTurn(std::move(greeting), {std::move(stream)}, {});
    }
    void ServeInTurn(std::vector<std::uint8_t> greeting,
                     std::vector<std::vector<std::uint8_t>> streams, Pace pace) {
        thread_ = std::thread([this, greeting = std::move(greeting), streams = std::move(streams),
                               pace] {
            for (std::size_t i = 0; i < streams.size(); ++i) {
                for (int h = 0; i > 0 && h < pace.hangUpsBetween; ++h) {
                    if (!ServeOne({}, {}, pace, false)) return;
                }
                if (!ServeOne(greeting, streams[i], pace, pace.holdLast && i + 1 == streams.size()))
                    return;
            }
        });
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

    std::uint16_t port = 0;
    // Every connection's commands, one after the other.
    std::vector<std::uint8_t> commands;
    std::atomic<int> connections = 0;
    // When the last connection's stream began (the steady clock's nanoseconds): a paced byte at
    // offset N is sent no later than this plus N over the pace.
    std::atomic<std::int64_t> streamStartNs = 0;

  private:
    bool ServeOne(const std::vector<std::uint8_t>& greeting,
                  const std::vector<std::uint8_t>& stream, Pace pace, bool hold) {
        pollfd entry{listener_, POLLIN, 0};
        if (::poll(&entry, 1, 5000) != 1) return false;
        const int client = ::accept(listener_, nullptr, nullptr);
        ++connections;
        if (greeting.empty()) {
            ::close(client);
            return true;
        }
        ::send(client, greeting.data(), greeting.size(), MSG_NOSIGNAL);
        pollfd in{client, POLLIN, 0};
        const std::size_t expected = commands.size() + 30;
        while (commands.size() < expected && ::poll(&in, 1, 5000) == 1) {
            std::uint8_t buffer[30];
            const ssize_t got = ::recv(client, buffer, expected - commands.size(), 0);
            if (got <= 0) break;
            commands.insert(commands.end(), buffer, buffer + got);
        }
        const auto start = std::chrono::steady_clock::now();
        streamStartNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
        for (std::size_t at = 0, piece = 7; at < stream.size();
             at += piece, piece = piece * 3 % 40009 + 1) {
            if (pace.bytesPerSecond > 0) {
                std::this_thread::sleep_until(
                    start +
                    std::chrono::duration<double>(static_cast<double>(at) / pace.bytesPerSecond));
            }
            ::send(client, stream.data() + at, std::min(piece, stream.size() - at), MSG_NOSIGNAL);
        }
        if (hold) {
            std::uint8_t ignored[64];
            while (::poll(&in, 1, 300000) == 1 && ::recv(client, ignored, sizeof ignored, 0) > 0) {
            }
        }
        ::close(client);
        return true;
    }

    int listener_ = -1;
    std::thread thread_;
};

}  // namespace testsupport
