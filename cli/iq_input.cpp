#include "cli/iq_input.h"

#include <unistd.h>

#include <cmath>

#include "cli/live_radio_run.h"
#include "cli/run_stop.h"

namespace {

live::RadioRunSettings RunSettings(const IqSettings& settings) {
    live::RadioRunSettings run;
    run.source = live::RadioSource::kIqFile;
    run.iqPath = settings.path;
    run.iqFormat = settings.format;
    run.sampleRate = settings.sampleRate;
    run.rateGivenBy = "--sample-rate";
    run.centerHz = settings.centerHz;
    run.ppm = static_cast<std::int32_t>(std::lround(settings.ppm));
    run.channelsHz = settings.channelsHz;
    run.rasterHz = settings.rasterHz;
    return run;
}

}  // namespace

IqInput::IqInput(const IqSettings& settings) : radio_(RunSettings(settings)) {}

std::optional<std::string> IqInput::Run(CliRunContext& run) {
    return RunRadio(radio_, run, [&run] { return WaitForInput(STDIN_FILENO, run.runStop); });
}
