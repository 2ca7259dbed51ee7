#include "cli/rtl_tcp_input.h"

#include "cli/live_radio_run.h"

namespace {

live::RadioRunSettings RunSettings(const RtlTcpInputSettings& settings) {
    live::RadioRunSettings run;
    run.source = live::RadioSource::kRtlTcp;
    run.rtlTcp = settings.address;
    run.sampleRate = static_cast<double>(settings.tuning.sampleRate);
    run.rateGivenBy = "--sample-rate";
    run.centerHz = settings.tuning.centerHz;
    run.gainDb = settings.tuning.gainDb;
    run.ppm = settings.tuning.ppm;
    run.channelsHz = settings.channelsHz;
    run.rasterHz = settings.rasterHz;
    return run;
}

}  // namespace

std::optional<std::string> RtlTcpInput::Run(CliRunContext& run) {
    live::RadioRun radio(RunSettings(settings_));
    return RunRadio(radio, run);
}
