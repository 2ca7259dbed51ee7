#include "radio/rtl_tcp_client.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "radio/iq_file.h"

namespace radio {

namespace {

constexpr std::size_t kReadBytes = 32768;

std::uint32_t BigEndian(std::span<const std::uint8_t> bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

bool WaitFor(int socket, short events, int timeoutMs) {
    pollfd entry{socket, events, 0};
    return ::poll(&entry, 1, timeoutMs) == 1;
}

}  // namespace

std::array<std::uint8_t, 5> EncodeCommand(RtlTcpCommand command, std::uint32_t value) {
    return {static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(value >> 24),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value)};
}

std::optional<RtlTcpGreeting> ParseGreeting(std::span<const std::uint8_t, 12> bytes) {
    if (std::memcmp(bytes.data(), "RTL0", 4) != 0) return std::nullopt;
    return RtlTcpGreeting{BigEndian(bytes.subspan(4, 4)), BigEndian(bytes.subspan(8, 4))};
}

std::optional<RtlTcpAddress> ParseRtlTcpAddress(const std::string& text) {
    RtlTcpAddress address;
    const std::size_t colon = text.rfind(':');
    address.host = text.substr(0, colon);
    if (colon != std::string::npos) {
        const char* first = text.data() + colon + 1;
        const char* last = text.data() + text.size();
        unsigned port = 0;
        const auto [end, error] = std::from_chars(first, last, port);
        if (error != std::errc() || end != last || port == 0 || port > 65535) return std::nullopt;
        address.port = static_cast<std::uint16_t>(port);
    }
    if (address.host.empty()) return std::nullopt;
    return address;
}

RtlTcpClient::~RtlTcpClient() {
    Close();
}

void RtlTcpClient::Close() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

bool RtlTcpClient::SendAll(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return true;
}

std::optional<std::string> RtlTcpClient::Connect(const RtlTcpAddress& address,
                                                 const RtlTcpSettings& settings, int timeoutMs) {
    Close();
    address_ = address;
    problem_.reset();
    half_.reset();
    const std::string where = "rtl_tcp at " + address.Text();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    if (const int error = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found);
        error != 0) {
        return "cannot find " + where + ": " + ::gai_strerror(error);
    }
    int lastError = 0;
    for (addrinfo* entry = found; entry != nullptr && socket_ < 0; entry = entry->ai_next) {
        socket_ =
            ::socket(entry->ai_family, entry->ai_socktype | SOCK_NONBLOCK, entry->ai_protocol);
        if (socket_ < 0) continue;
        int error = 0;
        if (::connect(socket_, entry->ai_addr, entry->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                error = ETIMEDOUT;
                if (WaitFor(socket_, POLLOUT, timeoutMs)) {
                    socklen_t length = sizeof error;
                    ::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length);
                }
            }
        }
        if (error != 0) {
            lastError = error;
            Close();
        }
    }
    ::freeaddrinfo(found);
    if (socket_ < 0) return "cannot connect to " + where + ": " + std::strerror(lastError);
    std::array<std::uint8_t, 12> greeting{};
    std::size_t have = 0;
    while (have < greeting.size()) {
        if (!WaitFor(socket_, POLLIN, timeoutMs)) {
            Close();
            return where + " sent no greeting within " + std::to_string(timeoutMs) + " ms";
        }
        const ssize_t got = ::recv(socket_, greeting.data() + have, greeting.size() - have, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            Close();
            return where + " closed the connection before its greeting";
        }
        have += static_cast<std::size_t>(got);
    }
    const auto parsed = ParseGreeting(greeting);
    if (!parsed) {
        Close();
        return address.Text() + " is not an rtl_tcp server: its greeting does not start with RTL0";
    }
    greeting_ = *parsed;
    const bool manual = settings.gainDb.has_value();
    const std::array commands = {
        EncodeCommand(RtlTcpCommand::kSampleRate, settings.sampleRate),
        EncodeCommand(RtlTcpCommand::kFrequencyCorrection,
                      static_cast<std::uint32_t>(settings.ppm)),
        EncodeCommand(RtlTcpCommand::kFrequency, settings.centerHz),
        EncodeCommand(RtlTcpCommand::kGainMode, manual ? 1 : 0),
        EncodeCommand(
            RtlTcpCommand::kGain,
            manual ? static_cast<std::uint32_t>(std::lround(*settings.gainDb * 10.0)) : 0),
        EncodeCommand(RtlTcpCommand::kAgc, 0)};
    for (const auto& command : commands) {
        if (!SendAll(command)) {
            const std::string reason = std::strerror(errno);
            Close();
            return "cannot send the settings to " + where + ": " + reason;
        }
    }
    return std::nullopt;
}

std::size_t RtlTcpClient::Read(std::span<std::complex<float>> out, int waitMs) {
    bytes_.resize(std::min(kReadBytes, 2 * out.size()));
    const std::size_t got = ReadBytes(bytes_, waitMs);
    ConvertIq(IqFormat::kCu8, std::span(bytes_.data(), got), out);
    return got / 2;
}

std::size_t RtlTcpClient::ReadBytes(std::span<std::uint8_t> out, int waitMs) {
    bool waited = false;
    while (socket_ >= 0 && out.size() >= 2) {
        std::size_t start = 0;
        if (half_) out[start++] = *half_;
        const ssize_t got = ::recv(socket_, out.data() + start, out.size() - start, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            if (waited) return 0;
            waited = true;
            WaitFor(socket_, POLLIN, waitMs);
            continue;
        }
        if (got <= 0) {
            problem_ = got == 0 ? "rtl_tcp at " + address_.Text() + " closed the connection"
                                : "lost the connection to rtl_tcp at " + address_.Text() + ": " +
                                      std::strerror(errno);
            Close();
            return 0;
        }
        const std::size_t total = start + static_cast<std::size_t>(got);
        half_.reset();
        if (total % 2 == 1) half_ = out[total - 1];
        if (total / 2 == 0) continue;
        return total / 2 * 2;
    }
    return 0;
}

}  // namespace radio
