#include "cli/live_radio_run.h"

#include "live/live_radio.h"
#include "radio/channel_plan.h"
#include "radio/radio_receiver.h"

std::optional<std::string> RunLiveRadio(CliRunContext& run, const LiveRadioPlan& plan,
                                        const LiveReaderHooks& reader) {
    std::vector<std::int64_t> channels;
    if (auto refusal = radio::PlanChannels(
            {plan.sampleRate, plan.centerHz, plan.channelsHz, plan.rasterHz}, channels))
        return refusal;
    // Two seconds of IQ: the decoding may stall that long (a slow disk, a busy machine) before
    // samples are lost.
    live::IqRing ring(static_cast<std::size_t>(2.0 * 2.0 * plan.sampleRate));
    if (auto failure = reader.start(ring)) return failure;
    // The dongle corrects its own tuning by the ppm it was given: the channels stay where they are.
    radio::RadioReceiver receiver({plan.sampleRate, plan.centerHz, channels}, *run.view,
                                  *run.options, *run.pages, *run.clock);
    receiver.ResetForRun();
    if (run.firstSamples) run.firstSamples();
    const auto say = [&run](const std::string& text) { run.errors.ReportError(text); };
    const std::optional<std::string> problem = live::RunLiveRadio(
        {ring, receiver, plan.sampleRate,
         [&run] { return run.runStop != nullptr && run.runStop->asked(); }, say});
    reader.stop();
    receiver.EndOfInput();
    run.stop();
    if (auto lost = live::LostSummary(ring.lostSamples(), ring.overruns(), plan.sampleRate))
        say(*lost);
    if (auto more = reader.summary ? reader.summary() : std::nullopt) say(*more);
    return problem;
}
