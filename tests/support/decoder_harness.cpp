#include "tests/support/decoder_harness.h"

#include <algorithm>

DecoderHarness::DecoderHarness(Timestamper clockSource) : clock(std::move(clockSource)) {
    fanOut_.AddSink(keeper_);
    fanOut_.AddSink(viewPages_);
    fanOut_.AddSink(logPages_);
}

void DecoderHarness::ResetForRun() {
    once_.ResetForRun(options.baud == DecoderOptions::kBaudAuto);
    logPages_.ResetForRun();
    decoder.ResetForRun();
}

void DecoderHarness::FeedInBlocks(const std::vector<std::uint8_t>& samples, std::size_t block) {
    for (std::size_t at = 0; at < samples.size(); at += block) {
        decoder.ProcessBuffer({samples.data() + at, std::min(block, samples.size() - at)});
    }
}

void DecoderHarness::Keeper::Accept(const PageRecord& page) {
    pages_.push_back({page.bitRate, page.ric, page.function, std::string(page.type),
                      std::string(page.text), page.correctedBits, page.damaged, page.position});
}
