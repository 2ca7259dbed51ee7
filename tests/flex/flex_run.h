// Samples from our FLEX encoder through the FLEX decoder, its pages kept as plain values.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder/page_record.h"
#include "flex/flex_decoder.h"

struct FlexPage {
    std::int64_t capcode = 0;
    std::string mode;
    std::int32_t bitRate = 0;
    int cycle = -1;
    int frame = -1;
    std::int64_t group = 0;
    std::string type;
    std::string text;
    int corrected = 0;
    bool damaged = false;
};

class FlexPageList final : public PageSink {
  public:
    void Accept(const PageRecord& page) override {
        pages.push_back({page.ric, std::string(page.mode), page.bitRate, page.cycle, page.frame,
                         page.group, std::string(page.type), std::string(page.text),
                         page.correctedBits, page.damaged});
        EXPECT_EQ(page.protocol, Protocol::kFlex);
    }
    std::vector<FlexPage> pages;
};

// In blocks of `block` samples, as the sources hand them on; 8-bit when `eightBit`.
inline std::vector<FlexPage> DecodeFlex(const std::vector<float>& samples, int sampleRate,
                                        bool eightBit = false, std::size_t block = 4096) {
    FlexPageList list;
    flex::FlexDecoder decoder(list);
    decoder.SetSampleRate(sampleRate);
    std::vector<std::uint8_t> bytes;
    if (eightBit) {
        bytes.resize(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const long v = std::lround(128 + 127.0 * samples[i]);
            bytes[i] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    for (std::size_t at = 0; at < samples.size(); at += block) {
        const std::size_t n = std::min(block, samples.size() - at);
        SampleBuffer buffer;
        buffer.length = n;
        if (eightBit) {
            buffer.data = bytes.data() + at;
        } else {
            buffer.full = samples.data() + at;
        }
        decoder.ProcessBuffer(buffer);
    }
    decoder.EndOfInput();
    return list.pages;
}
