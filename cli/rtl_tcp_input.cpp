#include "cli/rtl_tcp_input.h"

#include <complex>

#include "radio/channel_plan.h"
#include "radio/radio_receiver.h"

std::optional<std::string> RtlTcpInput::Run(CliRunContext& run) {
    const radio::RtlTcpSettings& tuning = settings_.tuning;
    std::vector<std::int64_t> channels;
    if (auto refusal = radio::PlanChannels({static_cast<double>(tuning.sampleRate), tuning.centerHz,
                                            settings_.channelsHz, settings_.rasterHz},
                                           channels))
        return refusal;
    radio::RtlTcpClient client;
    if (auto failure = client.Connect(settings_.address, tuning)) return failure;
    radio::RadioReceiver receiver(
        {static_cast<double>(tuning.sampleRate), tuning.centerHz, channels}, *run.view,
        *run.options, *run.pages, *run.clock);
    receiver.ResetForRun();
    if (run.firstSamples) run.firstSamples();
    std::vector<std::complex<float>> samples(16384);
    // Each read waits a fifth of a second at most, so that a stop is taken at once.
    while (client.open() && (run.runStop == nullptr || !run.runStop->asked()))
        receiver.ProcessIq(std::span(samples.data(), client.Read(samples)));
    receiver.EndOfInput();
    run.stop();
    if (run.runStop != nullptr && run.runStop->asked()) return std::nullopt;
    return client.problem();
}
