// A local RTL2832U dongle through librtlsdr (the only files that include it): opened by index or
// serial, tuned (rate, ppm, frequency, gain, digital AGC and bias-tee off), and read
// asynchronously on a thread of its own into the ring. A dongle that goes away ends the run with
// a sentence.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "live/iq_ring.h"

struct rtlsdr_dev;

namespace live {

struct RtlSdrSettings {
    // "" the first dongle; an index or a serial number.
    std::string device;
    std::uint32_t centerHz = 0;
    std::uint32_t sampleRate = 0;
    // Nullopt: the tuner's automatic gain.
    std::optional<double> gainDb;
    std::int32_t ppm = 0;
};

class RtlSdrReader {
  public:
    RtlSdrReader(RtlSdrSettings settings, IqRing& ring)
        : settings_(std::move(settings)), ring_(ring) {}
    ~RtlSdrReader() { Stop(); }
    RtlSdrReader(const RtlSdrReader&) = delete;
    RtlSdrReader& operator=(const RtlSdrReader&) = delete;

    // Finds, opens and tunes the dongle on the caller's thread (nullopt once it streams, else why
    // not, in one sentence), then reads on the reader's own.
    std::optional<std::string> Start();
    // Cancels the reads and waits for the reader (librtlsdr ends its transfers within a second).
    void Stop();
    std::string Name() const { return name_; }

  private:
    std::optional<std::string> Tune();
    static void Arrived(unsigned char* bytes, std::uint32_t length, void* self);

    RtlSdrSettings settings_;
    IqRing& ring_;
    rtlsdr_dev* device_ = nullptr;
    std::string name_;
    std::thread thread_;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> finished_ = false;
};

}  // namespace live
