// The command-line tool's live input: the default recording device, through the window's capture
// object (TAudioDev) over the PortAudio wave-input layer, until SIGINT or SIGTERM asks it to stop.
#pragma once

#include "cli/cli_source.h"

class SoundCardInput final : public CliSource {
public:
    // Records until a stop signal; then stops as the window's Stop does (reset, close, the close
    // notification awaited) and returns, so that the session closes the log with every line in it.
    std::optional<std::string> Run(CliRunContext& run) override;
};
