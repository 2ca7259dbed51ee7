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
