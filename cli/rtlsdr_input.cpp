#include "cli/rtlsdr_input.h"

#include "cli/live_radio_run.h"

namespace {

live::RadioRunSettings RunSettings(const RtlSdrInputSettings& settings) {
    live::RadioRunSettings run;
    run.source = live::RadioSource::kDongle;
    run.dongle = settings.dongle.device;
    run.sampleRate = static_cast<double>(settings.dongle.sampleRate);
    run.rateGivenBy = "--sample-rate";
    run.centerHz = settings.dongle.centerHz;
    run.gainDb = settings.dongle.gainDb;
    run.ppm = settings.dongle.ppm;
    run.channelsHz = settings.channelsHz;
    run.rasterHz = settings.rasterHz;
    return run;
}

}  // namespace

std::optional<std::string> RtlSdrInput::Run(CliRunContext& run) {
    live::RadioRun radio(RunSettings(settings_));
    return RunRadio(radio, run);
}
