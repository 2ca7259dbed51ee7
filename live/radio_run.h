// One radio run from any of its sources (an IQ file, rtl_tcp, a local dongle), for a front end
// that runs it on a thread of its own: checked and planned on the caller's thread, then the IQ
// channelised and every channel decoded until the file ends, a stop, or the source gives up. The
// samples lost on the way are counted where any thread may read them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "common/message_view.h"
#include "decoder/page_record.h"
#include "live/iq_ring.h"
#include "radio/iq_file.h"
#include "radio/radio_receiver.h"
#include "radio/rtl_tcp_client.h"

namespace live {

class RtlTcpReader;
class RtlSdrReader;

enum class RadioSource { kIqFile, kRtlTcp, kDongle };

struct RadioRunSettings {
    RadioSource source = RadioSource::kIqFile;
    std::string iqPath;
    // Nullopt: from the file's name (".wav"), else cu8.
    std::optional<radio::IqFormat> iqFormat;
    radio::RtlTcpAddress rtlTcp;
    // "" the first dongle; an index or a serial number.
    std::string dongle;
    // 0 for a WAV file: from its header.
    double sampleRate = 0.0;
    // Where the user gives the rate, for the sentences about it ("--sample-rate").
    std::string rateGivenBy = "the sample rate";
    std::int64_t centerHz = 0;
    // Nullopt: the tuner's automatic gain.
    std::optional<double> gainDb;
    std::int32_t ppm = 0;
    std::vector<std::int64_t> channelsHz;
    // Every channel of this raster instead; 0 for none.
    std::int64_t rasterHz = 0;
};

// Where the run's pages and words go: the run session's page path and view, its options and
// clock; the log made with the first samples; notes for the user; a tap on the band; and the
// front end's own hooks.
struct RadioRunEnds {
    PageSink& pages;
    MessageView& view;
    const DecoderOptions& options;
    const Timestamper& clock;
    std::function<void()> firstSamples;
    std::function<void(const std::string&)> say;
    radio::BlockObserver* observer = nullptr;
    // A stop asked for the front end's own way, polled as AskStop is (null: none).
    std::function<bool()> stopAsked = nullptr;
    // IQ on standard input: waits until some is there; false when the run should end instead.
    std::function<bool()> inputReady = nullptr;
    // The channels have closed their last pages; before the summaries are said.
    std::function<void()> inputEnded = nullptr;
};

struct RadioLosses {
    std::int64_t lostSamples = 0;
    std::int64_t overruns = 0;
    // Connections to rtl_tcp dropped.
    std::int64_t drops = 0;
};

class RadioRun {
  public:
    explicit RadioRun(RadioRunSettings settings);
    ~RadioRun();
    RadioRun(const RadioRun&) = delete;
    RadioRun& operator=(const RadioRun&) = delete;

    // The caller's thread, before Run: opens the IQ file and plans the channels; nullopt when
    // both are fine, else why not in one sentence.
    std::optional<std::string> Prepare();
    // The run's thread, once prepared: until the end of the file, a stop, or the source gives up
    // (then why, in one sentence).
    std::optional<std::string> Run(const RadioRunEnds& ends);
    // Any thread: the run ends within a fifth of a second.
    void AskStop() { stop_.store(true); }
    // Any thread, once prepared.
    RadioLosses losses() const;

    const std::vector<std::int64_t>& channels() const { return channels_; }
    double sampleRate() const { return settings_.sampleRate; }
    // The pages' source: the file's path, "rtl_tcp HOST:PORT" or the dongle.
    std::string Origin() const;
    // A file has positions in it; a live source has none.
    bool IsRecording() const { return settings_.source == RadioSource::kIqFile; }

  private:
    std::optional<std::string> RunFile(const RadioRunEnds& ends);
    std::optional<std::string> RunLive(const RadioRunEnds& ends);
    bool StopAsked(const RadioRunEnds& ends) const {
        return stop_.load() || (ends.stopAsked && ends.stopAsked());
    }

    RadioRunSettings settings_;
    radio::IqFile file_;
    std::vector<std::int64_t> channels_;
    std::unique_ptr<IqRing> ring_;
    std::unique_ptr<RtlTcpReader> rtlTcp_;
    std::unique_ptr<RtlSdrReader> dongle_;
    std::atomic<bool> stop_{false};
    bool prepared_ = false;
};

}  // namespace live
