// Test double for the decoder as the sources see it: a SampleSink that keeps every rate and block
// it receives, counts the ends of the input, and can run a test's own step for each block (which
// may throw, as decoding may).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/sample_sink.h"

class RecordingSink final : public SampleSink {
  public:
    void SetSampleRate(std::int32_t samplesPerSecond) override {
        rates.push_back(samplesPerSecond);
        order += 'r';
    }
    void ProcessBuffer(SampleBuffer buffer) override {
        if (keepBlocks) {
            blocks.emplace_back(buffer.data, buffer.data + buffer.length);
            fullBlocks.push_back(
                buffer.full == nullptr
                    ? std::vector<float>()
                    : std::vector<float>(buffer.full, buffer.full + buffer.length));
        }
        order += 'b';
        if (duringBlock) duringBlock(buffer);
    }
    bool decodesWholeInput() const override { return wholeInput; }
    bool readsFullSamples() const override { return fullSamples; }
    // Not in order: the sources' tests that predate it see the same letters.
    void EndOfInput() override {
        ++ends;
        blocksAtEnd = blocks.size();
    }
    void Clear() {
        rates.clear();
        blocks.clear();
        fullBlocks.clear();
        order.clear();
        ends = 0;
        blocksAtEnd = 0;
    }

    std::vector<std::int32_t> rates;
    std::vector<std::vector<std::uint8_t>> blocks;
    // The full samples of each block; empty for a block handed over without them.
    std::vector<std::vector<float>> fullBlocks;
    // One letter per call in the order they came: 'r' a rate, 'b' a block.
    std::string order;
    // How often the end of the input was reported, and how many blocks had come by the last one.
    int ends = 0;
    std::size_t blocksAtEnd = 0;
    // Off for runs of very many blocks, which would only fill memory.
    bool keepBlocks = true;
    // Asks for the last samples too, as every decoder but the classic one does.
    bool wholeInput = false;
    // Says it reads the full samples, as every decoder but the classic one does.
    bool fullSamples = true;
    std::function<void(SampleBuffer)> duringBlock;
};
