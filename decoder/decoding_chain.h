// The chain for one bit rate: classic Slicer or RobustReceiver -> Synchroniser -> Assembler, wired
// by reference, telling the user of receptions and trace through one ChainOutput and handing
// finished pages to one PageSink. The Decoder owns one, or three side by side when the bit rate is
// found by itself.
#pragma once

#include <cstdint>

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "common/level_meter.h"
#include "common/sample_buffer.h"
#include "decoder/assembler.h"
#include "decoder/chain_output.h"
#include "decoder/rate_lanes.h"
#include "decoder/synchroniser.h"
#include "slicer/robust_receiver.h"
#include "slicer/slicer.h"

// What a run is built with; latched from DecoderOptions at Start.
struct ChainSettings {
    std::int32_t bitRate = 512;
    bool correct = false;
    bool robust = false;
    // Any option on: the robust receiver and a check of every codeword, whatever the others say.
    bool checked = false;
};

class DecodingChain {
  public:
    DecodingChain(ChainOutput& output, PageSink& pages, LevelMeter& meter,
                  const DecoderOptions& options, const Timestamper& clock);
    DecodingChain(const DecodingChain&) = delete;
    DecodingChain& operator=(const DecodingChain&) = delete;

    // The block, just appended to the decoder's shared integral, which the robust receiver reads.
    void ProcessBuffer(SampleBuffer buffer, const SampleIntegral& integral);
    // Start: takes the run's settings, then the per-run resets of every stage. The classic
    // slicer's samplesPerBit changes only when the bit rate does.
    void ResetForRun(const ChainSettings& settings, std::int32_t sampleRate);
    // The input's rate: samplesPerBit = rate div bit rate, whatever the rate (below the bit rate
    // it is 0, and the slicer then takes every sample as a bit). The robust receiver is sized for
    // positive rates only. Cheap when the rate is the one the chain has.
    void SetSampleRate(std::int32_t sampleRate);
    // Auto-rate listening: the lanes shared with the other rates' chains (nullptr: alone).
    void SetLanes(RateLanes* lanes, std::size_t index) { synchroniser_.SetLanes(lanes, index); }
    // The input has ended: the last bit is decided and the open page is shown (checked chains
    // only; the classic decoder keeps it).
    void EndOfInput();
    // The samples stop for a while (a receiver that skipped them): see Synchroniser::Interrupt.
    void Interrupt() { synchroniser_.Interrupt(); }

    std::int32_t bitRate() const { return settings_.bitRate; }
    bool checked() const { return settings_.checked; }
    bool robustActive() const { return robustActive_; }
    const Assembler& assembler() const { return assembler_; }
    const Synchroniser& synchroniser() const { return synchroniser_; }
    const Slicer& slicer() const { return slicer_; }
    const RobustReceiver& robust() const { return robust_; }

  private:
    void ChooseFrontEnd(std::int32_t sampleRate);
    bool UsesRobust() const;

    Assembler assembler_;
    Synchroniser synchroniser_;
    Slicer slicer_;
    RobustReceiver robust_;
    ChainSettings settings_;
    std::int32_t sampleRate_ = 0;  // the robust receiver's filters are sized for this
    bool robustActive_ = false;    // false also when the rate leaves fewer than 4 samples per bit
};
