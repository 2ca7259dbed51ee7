// One channel of the radio: the exact shift that puts its frequency at 0 (what the channeliser's
// bin grid left), the FM discriminator, and a decoder of its own (POCSAG, and FLEX when the
// options ask for it) with its own state. Every page leaves tagged with the channel's frequency
// and with its place in the IQ recording.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "common/level_meter.h"
#include "common/message_view.h"
#include "decoder/decoder.h"
#include "decoder/page_record.h"
#include "flex/flex_decoder.h"
#include "radio/fm_discriminator.h"

namespace radio {

class ChannelReceiver {
  public:
    // frequencyHz: the channel's own frequency, for the pages; residualHz: how far above the
    // channel samples' 0 it lies.
    ChannelReceiver(std::int64_t frequencyHz, double residualHz, double channelRate,
                    MessageView& view, const DecoderOptions& options, PageSink& pages,
                    Timestamper clock);
    ChannelReceiver(const ChannelReceiver&) = delete;
    ChannelReceiver& operator=(const ChannelReceiver&) = delete;

    // The per-run resets; the decoder's options are read here.
    void ResetForRun();
    // One block of channel samples while the carrier is there, shifted and discriminated;
    // iqSeconds: where in the IQ the block ends.
    void Feed(std::span<const std::complex<float>> samples, double iqSeconds);
    // The audio to the decoder once there is a block's worth.
    void DecodeIfDue() {
        if (audio_.size() >= kAudioBlock) Flush();
    }
    // A block without a carrier: nothing decoded, the shift's phase kept running. The
    // discriminator starts afresh at the next carrier.
    void Skip(std::size_t samples);
    // The samples stop here and resume later: the decoder ends its open page, marked.
    void Interrupt();
    // The decoder's buffered audio goes in (at a carrier's end, or before a skip).
    void Flush();
    void EndOfInput();

    std::int64_t frequencyHz() const { return frequencyHz_; }
    std::int32_t audioRate() const { return audioRate_; }
    // Audio samples decoded this run.
    std::int64_t audioSamples() const { return audioSamples_; }

  private:
    // About a tenth of a second of audio a call, as the other sources hand it over.
    static constexpr std::size_t kAudioBlock = 1200;

    class Tag final : public PageSink {
      public:
        Tag(const ChannelReceiver& channel, PageSink& next) : channel_(channel), next_(next) {}
        void Accept(const PageRecord& page) override;

      private:
        const ChannelReceiver& channel_;
        PageSink& next_;
    };

    std::int64_t frequencyHz_;
    std::complex<double> shiftStep_;
    std::complex<double> shift_{1.0, 0.0};
    std::size_t skipSamples_ = 0;
    std::complex<double> skipStep_{1.0, 0.0};
    std::int32_t audioRate_;
    FmDiscriminator discriminator_;
    Tag tag_;
    NullLevelMeter meter_;
    Decoder decoder_;
    flex::FlexDecoder flex_{decoder_.pageEntry()};
    std::vector<std::complex<float>> shifted_;
    std::vector<float> audio_;
    std::vector<std::uint8_t> bytes_;
    bool gap_ = true;
    double iqSeconds_ = 0.0;
    std::int64_t audioSamples_ = 0;
};

}  // namespace radio
