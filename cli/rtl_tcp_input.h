// A live radio run of pelorand-cli from rtl_tcp: the server tuned to our settings, its IQ
// channelised as an IQ file's is, until a stop or until the server hangs up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_source.h"
#include "radio/rtl_tcp_client.h"

struct RtlTcpInputSettings {
    radio::RtlTcpAddress address;
    radio::RtlTcpSettings tuning;
    std::vector<std::int64_t> channelsHz;
    std::int64_t rasterHz = 0;
};

class RtlTcpInput final : public CliSource {
  public:
    explicit RtlTcpInput(RtlTcpInputSettings settings) : settings_(std::move(settings)) {}

    std::optional<std::string> Run(CliRunContext& run) override;
    std::string Origin() const override { return "rtl_tcp " + settings_.address.Text(); }

  private:
    RtlTcpInputSettings settings_;
};
