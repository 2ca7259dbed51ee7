// The whole decoder behind the sources' one way in (SampleSink): one DecodingChain for the bit
// rate chosen at Start, or three side by side (512, 1200, 2400) when the rate is found by itself,
// their robust receivers reading one shared integral of the samples. Every chain's pages leave
// through one PageSink, each stamped with where in the run's audio it was complete.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/capture_format.h"
#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "common/level_meter.h"
#include "common/message_view.h"
#include "common/sample_buffer.h"
#include "common/sample_sink.h"
#include "decoder/chain_output.h"
#include "decoder/decoding_chain.h"
#include "decoder/page_record.h"
#include "decoder/rate_lanes.h"
#include "decoder/sample_tap.h"
#include "decoder/side_receiver.h"

class Decoder final : public SampleSink {
  public:
    // Trace and reception lines go to the view; pages to `pages`.
    Decoder(MessageView& view, LevelMeter& meter, const DecoderOptions& options, PageSink& pages,
            Timestamper clock = Timestamper());
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    void ProcessBuffer(SampleBuffer buffer) override;
    // The per-run resets that Start performs before the source starts; the bit rate, correction
    // and robust options are read here and hold for the run.
    void ResetForRun();
    // The input's sample rate, as its source reports it: each chain's samplesPerBit becomes rate
    // div its bit rate, and the robust receivers' filters are sized for it. The only way the bit
    // timing learns the rate. Cheap when the rate has not changed.
    void SetSampleRate(std::int32_t samplesPerSecond) override;
    // Every decoder but the classic one takes the input to its last sample and shows the page
    // still open when it ends.
    bool decodesWholeInput() const override;
    // The classic decoder reads the 8-bit samples alone; every other one the full ones.
    bool readsFullSamples() const override;
    // This run's decoder is a checked one (anything but the classic decoder): set by ResetForRun.
    bool checked() const;
    void EndOfInput() override;
    // The samples stop here and resume later (a radio channel gated off for a while): no chain
    // counts codewords across the gap, since an address counted in the wrong frame gives a wrong
    // RIC, and the FLEX receiver reads no frame across it.
    void Interrupt();
    std::int32_t sampleRate() const { return sampleRate_; }
    // Seconds of audio decoded this run, by the rate the source last reported (0 before one).
    double secondsDecoded() const { return Seconds(samples_); }
    // Sees every buffer after it has been decoded (the wave view); nullptr for none. Set it
    // before a run starts.
    void SetSampleTap(SampleTap* tap) { tap_ = tap; }
    // The FLEX receiver, fed when the run's protocol asks for it; nullptr for none. Its pages go
    // to pageEntry(), stamped as the chains' are.
    void SetFlexReceiver(SideReceiver* flex) { flex_ = flex; }
    PageSink& pageEntry() { return stamp_; }
    // The radio channel this decoder listens to, for its reception lines (0: audio input).
    void SetChannelFrequency(std::int64_t hz) { output_.SetFrequency(hz); }

    // The chain of the chosen bit rate (512 in auto mode), for the window and the tests.
    const Assembler& assembler() const { return primary_.assembler(); }
    const Synchroniser& synchroniser() const { return primary_.synchroniser(); }
    const Slicer& slicer() const { return primary_.slicer(); }
    const RobustReceiver& robust() const { return primary_.robust(); }

    Timestamper clock;

  private:
    // Sizes the shared integral for the longest bit of the robust receivers and starts it afresh,
    // with them.
    void ResetIntegral();
    bool Pocsag() const { return protocol_ != DecoderOptions::kProtocolFlex; }
    bool Flex() const { return flex_ != nullptr && protocol_ != DecoderOptions::kProtocolPocsag; }
    double Seconds(std::int64_t samples) const {
        return reportedRate_ > 0 ? static_cast<double>(samples) / reportedRate_ : 0.0;
    }

    // Between the chains and the page sink: stamps each page with the run's audio so far (the
    // block it was completed in not counted). In auto-rate listening, a page of a chain whose
    // lane another rate's chain holds goes no further.
    class Stamp final : public PageSink {
      public:
        Stamp(const Decoder& decoder, PageSink& next) : decoder_(decoder), next_(next) {}
        void Accept(const PageRecord& page) override;

      private:
        const Decoder& decoder_;
        PageSink& next_;
    };

    const DecoderOptions& options_;
    ChainOutput output_;
    Stamp stamp_;
    NullLevelMeter noMeter_;
    DecodingChain primary_;
    std::vector<std::unique_ptr<DecodingChain>> others_;  // auto mode: 1200 and 2400
    std::size_t othersActive_ = 0;
    // Auto-rate listening: lane 0 is the primary chain's, lane i + 1 that of others_[i].
    RateLanes lanes_;
    std::int32_t sampleRate_ = capture::kSampleRate;
    // The rate as the source gave it, positive or not.
    std::int32_t reportedRate_ = 0;
    std::int64_t samples_ = 0;
    // The robust receivers' one front end: one pass over each block for every bit rate.
    SampleIntegral integral_;
    bool anyRobust_ = false;
    SampleTap* tap_ = nullptr;
    SideReceiver* flex_ = nullptr;
    // Latched at ResetForRun.
    int protocol_ = DecoderOptions::kProtocolPocsag;
};
