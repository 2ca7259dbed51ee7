// A radio run of pelorand-cli: an IQ file, channelised, every channel decoded by a decoder of its
// own, the pages tagged with their channel's frequency.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_source.h"
#include "live/radio_run.h"
#include "radio/channel_plan.h"
#include "radio/iq_file.h"

struct IqSettings {
    // "-": raw IQ from standard input (a pipe from rtl_sdr).
    std::string path;
    // Nullopt: from the file's name (".wav"), else cu8, what rtl_sdr writes.
    std::optional<radio::IqFormat> format;
    // 0: from a WAV file's header (raw IQ must be given one).
    double sampleRate = 0.0;
    std::int64_t centerHz = 0;
    std::vector<std::int64_t> channelsHz;
    // --channels all: every channel of this raster instead.
    std::int64_t rasterHz = 0;
    // --ppm: the frequency error of the dongle that recorded it, not corrected in the IQ.
    double ppm = 0.0;
};

class IqInput final : public CliSource {
  public:
    explicit IqInput(const IqSettings& settings);

    // Opens the file and plans the channels; nullopt when both are fine. Run prepares itself when
    // it has not been.
    std::optional<std::string> Prepare() { return radio_.Prepare(); }
    const std::vector<std::int64_t>& channels() const { return radio_.channels(); }

    std::optional<std::string> Run(CliRunContext& run) override;
    std::string Origin() const override { return radio_.Origin(); }
    bool IsRecording() const override { return true; }

  private:
    live::RadioRun radio_;
};
