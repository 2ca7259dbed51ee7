// The command-line tool's live input: the default recording device, through the window's capture
// object (TAudioDev) over the PortAudio wave-input layer, until SIGINT or SIGTERM asks it to stop.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_source.h"

class SoundCardInput final : public CliSource {
  public:
    // The default recording device, or the one of this name (as --list-devices prints it).
    explicit SoundCardInput(std::optional<std::string> deviceName = std::nullopt)
        : deviceName_(std::move(deviceName)) {}
    // Records until a stop signal; then stops as the window's Stop does (reset, close, the close
    // notification awaited) and returns, so that the session closes the log with every line in it.
    std::optional<std::string> Run(CliRunContext& run) override;
    std::string Origin() const override { return deviceName_.value_or(CliSource::Origin()); }

  private:
    std::optional<std::string> deviceName_;
};

// The names of the recording devices, in the layer's order; --list-devices.
std::vector<std::string> RecordingDeviceNames();
