#include "cli/rtlsdr_input.h"

#include <memory>

#include "cli/live_radio_run.h"

std::optional<std::string> RtlSdrInput::Run(CliRunContext& run) {
    const live::RtlSdrSettings& dongle = settings_.dongle;
    std::unique_ptr<live::RtlSdrReader> reader;
    return RunLiveRadio(run,
                        {static_cast<double>(dongle.sampleRate), dongle.centerHz,
                         settings_.channelsHz, settings_.rasterHz},
                        {[&](live::IqRing& ring) {
                             reader = std::make_unique<live::RtlSdrReader>(dongle, ring);
                             return reader->Start();
                         },
                         [&reader] { reader->Stop(); }, nullptr});
}
