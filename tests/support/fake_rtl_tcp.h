// A test-side rtl_tcp server on 127.0.0.1, for the client's tests and pelorand-cli's.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace testsupport {

// "RTL0", an R820T tuner (5) and its 29 gains.
inline const std::vector<std::uint8_t> kRtlTcpGreeting = {'R', 'T', 'L', '0', 0, 0,
                                                          0,   5,   0,   0,   0, 29};

// One connection's worth of rtl_tcp: greets, takes the six setting commands (each wait bounded),
// streams the bytes in pieces of odd sizes and hangs up; without a greeting it hangs up at once.
// Listening but never serving, it accepts connections in the kernel and says nothing.
class FakeRtlTcp {
  public:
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
        thread_ = std::thread([this, greeting = std::move(greeting), stream = std::move(stream)] {
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, 5000) != 1) return;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (greeting.empty()) {
                ::close(client);
                return;
            }
            ::send(client, greeting.data(), greeting.size(), MSG_NOSIGNAL);
            pollfd in{client, POLLIN, 0};
            while (commands.size() < 30 && ::poll(&in, 1, 5000) == 1) {
                std::uint8_t buffer[30];
                const ssize_t got = ::recv(client, buffer, sizeof buffer - commands.size(), 0);
                if (got <= 0) break;
                commands.insert(commands.end(), buffer, buffer + got);
            }
            for (std::size_t at = 0, piece = 7; at < stream.size();
                 at += piece, piece = piece * 3 % 40009 + 1)
                ::send(client, stream.data() + at, std::min(piece, stream.size() - at),
                       MSG_NOSIGNAL);
            ::close(client);
        });
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

    std::uint16_t port = 0;
    std::vector<std::uint8_t> commands;

  private:
    int listener_ = -1;
    std::thread thread_;
};

}  // namespace testsupport
