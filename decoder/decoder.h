// The whole decoder behind the sources' one way in, ProcessBuffer: one DecodingChain for the bit
// rate chosen at Start, or three side by side (512, 1200, 2400) when the rate is found by itself,
// each page then reported once. Pages come out on the view, in the log and to an optional sink.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "common/level_meter.h"
#include "common/log_file.h"
#include "common/message_view.h"
#include "common/sample_buffer.h"
#include "common/sample_sink.h"
#include "decoder/assembler.h"
#include "decoder/decoding_chain.h"
#include "decoder/page_event.h"
#include "decoder/sample_tap.h"
#include "decoder/synchroniser.h"
#include "slicer/robust_receiver.h"
#include "slicer/slicer.h"

class Decoder final : public SampleSink {
public:
    static constexpr std::int32_t kDefaultSampleRate = 11025;

    Decoder(MessageView& view, LevelMeter& meter, const DecoderOptions& options, LogFile& log,
            Timestamper clock = Timestamper());
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    void ProcessBuffer(SampleBuffer buffer) override;
    // The per-run resets that Start performs before the source starts; the bit rate, correction
    // and robust options are read here and hold for the run.
    void ResetForRun();
    // The input's sample rate, for sources that learn it (a WAV file's header); sets each chain's
    // samplesPerBit by the classic rule and sizes the robust receivers' filters. Cheap when the
    // rate has not changed, so a source may call it before every buffer.
    void SetSampleRate(std::int32_t samplesPerSecond) override;
    std::int32_t sampleRate() const { return sampleRate_; }
    // Every page also goes to this sink (the JSON writer), once; nullptr for none.
    void SetPageSink(PageSink* sink) { sink_ = sink; }
    // Sees every buffer after it has been decoded (the wave view); nullptr for none. Set it
    // before a run starts.
    void SetSampleTap(SampleTap* tap) { tap_ = tap; }

    Timestamper clock;

private:
    // Holds back a page that another chain has reported already from the same stretch of audio.
    class OncePerPage final : public PageSink {
    public:
        explicit OncePerPage(Decoder& decoder) : decoder_(decoder) {}
        bool Accept(const PageEvent& page) override;
        void Clear() { seen_.fill({}); }

    private:
        struct Seen {
            std::uint64_t key = 0;
            std::int32_t bitRate = 0;
            std::int64_t atSample = -1;
        };
        Decoder& decoder_;
        std::array<Seen, 16> seen_{};
        std::size_t next_ = 0;
    };

    MessageView& view_;
    const DecoderOptions& options_;
    LogFile& log_;
    NullLevelMeter noMeter_;
    DecodingChain primary_;

public:
    // The chain of the chosen bit rate (512 in auto mode).
    Assembler& assembler;
    Synchroniser& synchroniser;
    Slicer& slicer;
    RobustReceiver& robust;

private:
    std::vector<std::unique_ptr<DecodingChain>> others_;  // auto mode: 1200 and 2400
    std::size_t othersActive_ = 0;
    std::int32_t sampleRate_ = kDefaultSampleRate;
    std::int64_t samplesSeen_ = 0;
    bool autoRate_ = false;
    PageSink* sink_ = nullptr;
    SampleTap* tap_ = nullptr;
    OncePerPage once_{*this};
};
