// The chain for one bit rate: classic Slicer or RobustReceiver -> Synchroniser -> Assembler, wired
// by reference. The Decoder owns one, or three side by side when the bit rate is found by itself.
#pragma once

#include <cstdint>

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "common/level_meter.h"
#include "common/log_file.h"
#include "common/message_view.h"
#include "common/sample_buffer.h"
#include "decoder/assembler.h"
#include "decoder/synchroniser.h"
#include "slicer/robust_receiver.h"
#include "slicer/slicer.h"

// What a run is built with; latched from DecoderOptions at Start.
struct ChainSettings {
    std::int32_t bitRate = 512;
    bool correct = false;
    bool robust = false;
};

class DecodingChain {
public:
    DecodingChain(MessageView& view, LevelMeter& meter, const DecoderOptions& options, LogFile& log,
                  const Timestamper& clock);
    DecodingChain(const DecodingChain&) = delete;
    DecodingChain& operator=(const DecodingChain&) = delete;

    void ProcessBuffer(SampleBuffer buffer);
    // Start: takes the run's settings, then the per-run resets of every stage. The classic
    // slicer's samplesPerBit changes only when the bit rate does.
    void ResetForRun(const ChainSettings& settings, std::int32_t sampleRate);
    // The input's rate, known once a file's header is read: samplesPerBit = rate div bit rate.
    // Cheap when the rate is the one the chain has: sources may call it for every buffer.
    void SetSampleRate(std::int32_t sampleRate);
    std::int32_t bitRate() const { return settings_.bitRate; }
    bool robustActive() const { return robustActive_; }

    Assembler assembler;
    Synchroniser synchroniser;
    Slicer slicer;
    RobustReceiver robust;

private:
    ChainSettings settings_;
    std::int32_t sampleRate_ = 0;  // the robust receiver's filters are sized for this
    bool robustActive_ = false;  // false also when the rate leaves fewer than 4 samples per bit
};
