// Transmissions for the radio's tests: pages on a channel, with the tuning error, level, bit rate
// and start of the carrier that sends them, made into IQ by the test-signal generator.
#pragma once

#include <complex>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/decoder_options.h"
#include "decoder/once_per_page.h"
#include "decoder/page_record.h"
#include "tests/support/iq_signal.h"
#include "tests/support/pocsag_encoder.h"

// The enhanced decoder listening at every rate, as a radio run decodes unless told otherwise.
inline void ChooseEnhancedAtEveryRate(DecoderOptions& options) {
    options.correct = true;
    options.robust = true;
    options.baud = DecoderOptions::kBaudAuto;
}

struct Transmission {
    std::int64_t channelHz = 0;
    double errorHz = 0.0;
    double level = 0.1;
    double bitRate = 1200.0;
    double startSeconds = 0.1;
    std::vector<pocsag::Page> pages;
};

// The IQ of the transmissions around centerHz, long enough for the last to end and be heard out.
inline std::vector<std::complex<float>> MakeIq(double sampleRate, std::int64_t centerHz,
                                               double noiseSigma,
                                               const std::vector<Transmission>& transmissions) {
    iqsignal::Capture capture{sampleRate, 0.0, noiseSigma, 7};
    std::vector<iqsignal::Carrier> carriers;
    for (const Transmission& t : transmissions) {
        iqsignal::Carrier carrier;
        carrier.offsetHz = static_cast<double>(t.channelHz - centerHz) + t.errorHz;
        carrier.level = t.level;
        carrier.bitRate = t.bitRate;
        carrier.startSeconds = t.startSeconds;
        carrier.bits = pocsag::TransmissionBits(pocsag::Batches(t.pages));
        capture.seconds =
            std::max(capture.seconds,
                     t.startSeconds + static_cast<double>(carrier.bits.size()) / t.bitRate + 0.8);
        carriers.push_back(std::move(carrier));
    }
    return iqsignal::Generate(capture, carriers);
}

// A page as the radio's tests compare it.
struct HeardPage {
    std::int64_t frequencyHz = 0;
    std::int32_t ric = 0;
    std::string text;
    bool damaged = false;
    double position = -1.0;
    bool operator==(const HeardPage& other) const {
        return frequencyHz == other.frequencyHz && ric == other.ric && text == other.text &&
               damaged == other.damaged;
    }
    friend void PrintTo(const HeardPage& page, std::ostream* out) {
        *out << page.frequencyHz << " Hz RIC " << page.ric << " \"" << page.text << "\""
             << (page.damaged ? " damaged" : "") << " at " << page.position << " s";
    }
};

class HeardPages final : public PageSink {
  public:
    void Accept(const PageRecord& page) override {
        // A numeric page's last codeword is filled up with spaces.
        std::string text(page.text);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        pages.push_back({page.frequencyHz, page.ric, text, page.damaged, page.position});
    }
    std::vector<HeardPage> pages;
};

// Three transmissions on one channel, the IQ served as a server would that dropped its client in
// the middle of the second one's message and took it back half a second later: the first and the
// last are whole, the second is cut.
struct DroppedTraffic {
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
    std::vector<Transmission> sent;
};

inline DroppedTraffic TrafficCutByADrop(double sampleRate, std::int64_t centerHz,
                                        std::int64_t channelHz) {
    using pocsag::Coding;
    DroppedTraffic traffic;
    traffic.sent = {
        {channelHz, 0.0, 0.1, 1200, 0.1, {{1110001, Coding::Alphanumeric, "BEFORE THE DROP"}}},
        {channelHz,
         0.0,
         0.1,
         1200,
         1.6,
         {{1110002, Coding::Alphanumeric,
           "CUT BY THE DROP CUT BY THE DROP CUT BY THE DROP CUT BY THE DROP CUT BY THE DROP"}}},
        {channelHz, 0.0, 0.1, 1200, 3.6, {{1110003, Coding::Alphanumeric, "AFTER THE DROP"}}}};
    const std::vector<std::uint8_t> all =
        iqsignal::Encode(MakeIq(sampleRate, centerHz, 0.003, traffic.sent), "cu8");
    // The second page's message runs from about 2.1 s to 3.0 s.
    const auto cut = static_cast<std::size_t>(2.5 * sampleRate) * 2;
    const auto resume = static_cast<std::size_t>(3.1 * sampleRate) * 2;
    traffic.before.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(cut));
    traffic.after.assign(all.begin() + static_cast<std::ptrdiff_t>(resume), all.end());
    return traffic;
}
