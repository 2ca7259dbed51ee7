// Every channel of one IQ stream: the IQ goes through the channeliser block by block; each
// channel whose carrier is up is extracted and decoded, the others only have their power summed.
//
//   IQ -> FastChannelizer -> (carrier gate) -> ChannelReceiver per channel -> pages
//
// Free of threads: the source that owns it calls ProcessIq from one thread.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "common/message_view.h"
#include "decoder/page_record.h"
#include "radio/carrier_gate.h"
#include "radio/channel_receiver.h"
#include "radio/fast_channelizer.h"

namespace radio {

struct RadioTuning {
    double sampleRate = 0.0;
    std::int64_t centerHz = 0;
    // The channels' own frequencies, each inside the passband (ChannelPlan checks them).
    std::vector<std::int64_t> channelsHz;
    // The dongle's frequency error when its IQ was not corrected for it (parts per million, its
    // clock fast when positive): each channel is looked for where the error put it.
    double ppm = 0.0;
};

// Where the time goes, for the benchmarks: seconds of CPU of each stage, when measured.
struct StageCosts {
    double channelizer = 0.0;
    double carrier = 0.0;
    double extraction = 0.0;
    double discriminators = 0.0;
    double decoders = 0.0;
};

class RadioReceiver;

// Told after every block, on the thread that feeds the receiver: a display's tap on the band.
class BlockObserver {
  public:
    virtual ~BlockObserver() = default;
    virtual void BlockDone(const RadioReceiver& receiver) = 0;
};

class RadioReceiver {
  public:
    // How long a channel is decoded after its carrier fell: long enough for the decoder to see a
    // transmission's last codewords out.
    static constexpr double kHangSeconds = 0.5;
    // Channels closer than two passbands (a 12.5 kHz raster) both hear a carrier between them:
    // the one that hears it this much stronger owns it, so that a page is shown once, on the
    // channel it was sent on. Two carriers of their own, each stronger in its own channel, are
    // both decoded.
    static constexpr float kOwnerMargin = 1.5f;

    RadioReceiver(const RadioTuning& tuning, MessageView& view, const DecoderOptions& options,
                  PageSink& pages, Timestamper clock = Timestamper());

    void ResetForRun();
    void ProcessIq(std::span<const std::complex<float>> samples);
    void EndOfInput();
    // The IQ broke here (samples lost, a connection dropped): every channel's open page ends,
    // marked, and the channels listen for their carriers afresh. lostSamples keeps the positions
    // in step (0 when unknown).
    void Interrupt(std::int64_t lostSamples);

    // Measures the stages' CPU time from now on (a few clock reads a block, more for each channel
    // with a carrier).
    void MeasureStages() { measure_ = true; }
    const StageCosts& stageCosts() const { return costs_; }
    // Channel blocks decoded and skipped this run: what carrier detection saved.
    std::int64_t blocksDecoded() const { return decoded_; }
    std::int64_t blocksSkipped() const { return skipped_; }
    const FastChannelizer& channelizer() const { return channelizer_; }
    std::int64_t centerHz() const { return centerHz_; }
    std::size_t channelCount() const { return channels_.size(); }
    std::int64_t channelHz(std::size_t channel) const { return channels_[channel]->frequencyHz(); }
    // The channel is decoded now: its carrier is up, or fell less than the hang ago.
    bool carrierUp(std::size_t channel) const { return gates_[channel].open(); }
    // Null for none; the observer must outlive the receiver's blocks.
    void SetBlockObserver(BlockObserver* observer) { observer_ = observer; }

  private:
    void ProcessBlock();
    // No neighbour hears the carrier in this channel's passband clearly stronger.
    bool OwnsItsCarrier(std::size_t channel) const;
    // This thread's CPU seconds, when measuring (0 otherwise).
    double CpuNow() const;
    void Charge(double& stage, double& since) const;

    FastChannelizer channelizer_;
    std::int64_t centerHz_;
    BlockObserver* observer_ = nullptr;
    std::vector<std::unique_ptr<ChannelReceiver>> channels_;
    std::vector<CarrierGate> gates_;
    std::vector<std::vector<std::size_t>> neighbours_;
    std::vector<float> powers_;
    // The channels whose carrier is up in this block.
    std::vector<std::size_t> open_;
    std::vector<std::complex<float>> pending_;
    std::vector<std::complex<float>> channelBlock_;
    std::int64_t iqSamples_ = 0;
    std::int64_t decoded_ = 0;
    std::int64_t skipped_ = 0;
    bool measure_ = false;
    StageCosts costs_;
};

}  // namespace radio
