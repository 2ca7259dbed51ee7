// A live radio run of pelorand-cli from a local dongle through librtlsdr: tuned to our settings,
// its IQ channelised as an IQ file's is, until a stop or until the dongle goes away.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_source.h"
#include "live/rtlsdr_reader.h"

struct RtlSdrInputSettings {
    live::RtlSdrSettings dongle;
    std::vector<std::int64_t> channelsHz;
    std::int64_t rasterHz = 0;
};

class RtlSdrInput final : public CliSource {
  public:
    explicit RtlSdrInput(RtlSdrInputSettings settings) : settings_(std::move(settings)) {}

    std::optional<std::string> Run(CliRunContext& run) override;
    std::string Origin() const override {
        return "rtlsdr " + (settings_.dongle.device.empty() ? "0" : settings_.dongle.device);
    }

  private:
    RtlSdrInputSettings settings_;
};
