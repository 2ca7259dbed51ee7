// What the command line's radio sources share: the run of live/radio_run.h, as the window runs
// it, with the tool's own ends: the run session's page path, its stop signals and standard error.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/cli_source.h"
#include "live/radio_run.h"

// inputReady: for IQ on standard input, waits until some is there (null for other inputs).
std::optional<std::string> RunRadio(live::RadioRun& radio, CliRunContext& run,
                                    std::function<bool()> inputReady = nullptr);
