// A client of rtl_tcp, the network server of an RTL2832U dongle (or of SDR software that serves
// its protocol): a 12-byte greeting ("RTL0", then the tuner type and the number of gains, both
// big-endian), then unsigned 8-bit IQ for as long as the connection lasts. Our settings go to it as
// 5-byte commands: one command byte and a big-endian 32-bit value.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace radio {

enum class RtlTcpCommand : std::uint8_t {
    kFrequency = 0x01,
    kSampleRate = 0x02,
    kGainMode = 0x03,             // 0 automatic, 1 manual
    kGain = 0x04,                 // tenths of a dB
    kFrequencyCorrection = 0x05,  // ppm
    kAgc = 0x08,                  // the demodulator's digital AGC
};

std::array<std::uint8_t, 5> EncodeCommand(RtlTcpCommand command, std::uint32_t value);

struct RtlTcpGreeting {
    std::uint32_t tunerType = 0;
    std::uint32_t gainCount = 0;
};

// Nullopt when the bytes do not start with "RTL0".
std::optional<RtlTcpGreeting> ParseGreeting(std::span<const std::uint8_t, 12> bytes);

struct RtlTcpSettings {
    std::uint32_t centerHz = 0;
    std::uint32_t sampleRate = 0;
    // Nullopt: the tuner's automatic gain.
    std::optional<double> gainDb;
    std::int32_t ppm = 0;
};

struct RtlTcpAddress {
    std::string host;
    std::uint16_t port = 1234;
    std::string Text() const { return host + ":" + std::to_string(port); }
};

// "HOST" or "HOST:PORT" (the default port 1234); nullopt for an empty host or a bad port.
std::optional<RtlTcpAddress> ParseRtlTcpAddress(const std::string& text);

class RtlTcpClient {
  public:
    RtlTcpClient() = default;
    ~RtlTcpClient();
    RtlTcpClient(const RtlTcpClient&) = delete;
    RtlTcpClient& operator=(const RtlTcpClient&) = delete;

    // Connects, reads the greeting and sends the settings; nullopt once streaming, otherwise why
    // not, in one sentence. Waits at most `timeoutMs` for the connection and for the greeting.
    std::optional<std::string> Connect(const RtlTcpAddress& address, const RtlTcpSettings& settings,
                                       int timeoutMs = 5000);
    const RtlTcpGreeting& greeting() const { return greeting_; }
    // The connection, for a caller that polls it beside other things; -1 when closed.
    int descriptor() const { return socket_; }
    // The samples that have arrived, up to out.size(), waiting at most waitMs for some; 0 when
    // none came, and for good once the server has closed the connection or it failed (then
    // open() is false and problem() says which).
    std::size_t Read(std::span<std::complex<float>> out, int waitMs = 200);
    // As Read, but the raw unsigned 8-bit values, whole I/Q pairs only (an even count).
    std::size_t ReadBytes(std::span<std::uint8_t> out, int waitMs = 200);
    bool open() const { return socket_ >= 0; }
    const std::optional<std::string>& problem() const { return problem_; }
    void Close();

  private:
    bool SendAll(std::span<const std::uint8_t> bytes);

    RtlTcpAddress address_;
    int socket_ = -1;
    RtlTcpGreeting greeting_;
    std::vector<std::uint8_t> bytes_;
    // A byte of an I/Q pair whose other half has not arrived yet.
    std::optional<std::uint8_t> half_;
    std::optional<std::string> problem_;
};

}  // namespace radio
