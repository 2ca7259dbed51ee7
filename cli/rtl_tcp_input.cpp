#include "cli/rtl_tcp_input.h"

#include "live/iq_ring.h"
#include "live/live_radio.h"
#include "live/rtl_tcp_reader.h"
#include "radio/channel_plan.h"
#include "radio/radio_receiver.h"

std::optional<std::string> RtlTcpInput::Run(CliRunContext& run) {
    const radio::RtlTcpSettings& tuning = settings_.tuning;
    const auto rate = static_cast<double>(tuning.sampleRate);
    std::vector<std::int64_t> channels;
    if (auto refusal = radio::PlanChannels(
            {rate, tuning.centerHz, settings_.channelsHz, settings_.rasterHz}, channels))
        return refusal;
    // Two seconds of IQ: the decoding may stall that long (a slow disk, a busy machine) before
    // samples are lost.
    live::IqRing ring(static_cast<std::size_t>(2.0 * 2.0 * rate));
    live::RtlTcpReader reader(settings_.address, tuning, ring);
    if (auto failure = reader.Start()) return failure;
    // The dongle corrects its own tuning by the ppm it was sent: the channels stay where they are.
    radio::RadioReceiver receiver({rate, tuning.centerHz, channels}, *run.view, *run.options,
                                  *run.pages, *run.clock);
    receiver.ResetForRun();
    if (run.firstSamples) run.firstSamples();
    const auto say = [&run](const std::string& text) { run.errors.ReportError(text); };
    const std::optional<std::string> problem = live::RunLiveRadio(
        {ring, receiver, rate, [&run] { return run.runStop != nullptr && run.runStop->asked(); },
         say});
    reader.Stop();
    receiver.EndOfInput();
    run.stop();
    if (auto lost = live::LostSummary(ring.lostSamples(), ring.overruns(), rate)) say(*lost);
    if (reader.drops() > 0) {
        say("the connection to rtl_tcp at " + settings_.address.Text() + " dropped " +
            std::to_string(reader.drops()) + (reader.drops() == 1 ? " time" : " times"));
    }
    return problem;
}
