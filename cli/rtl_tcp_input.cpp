#include "cli/rtl_tcp_input.h"

#include <memory>

#include "cli/live_radio_run.h"
#include "live/rtl_tcp_reader.h"

std::optional<std::string> RtlTcpInput::Run(CliRunContext& run) {
    const radio::RtlTcpSettings& tuning = settings_.tuning;
    std::unique_ptr<live::RtlTcpReader> reader;
    const auto where = settings_.address.Text();
    return RunLiveRadio(run,
                        {static_cast<double>(tuning.sampleRate), tuning.centerHz,
                         settings_.channelsHz, settings_.rasterHz},
                        {[&](live::IqRing& ring) {
                             reader = std::make_unique<live::RtlTcpReader>(settings_.address,
                                                                           tuning, ring);
                             return reader->Start();
                         },
                         [&reader] { reader->Stop(); },
                         [&reader, &where]() -> std::optional<std::string> {
                             const std::int64_t drops = reader->drops();
                             if (drops == 0) return std::nullopt;
                             return "the connection to rtl_tcp at " + where + " dropped " +
                                    std::to_string(drops) + (drops == 1 ? " time" : " times");
                         }});
}
