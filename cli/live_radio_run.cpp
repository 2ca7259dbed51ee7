#include "cli/live_radio_run.h"

std::optional<std::string> RunRadio(live::RadioRun& radio, CliRunContext& run,
                                    std::function<bool()> inputReady) {
    live::RadioRunEnds ends{
        *run.pages,       *run.view,
        *run.options,     *run.clock,
        run.firstSamples, [&run](const std::string& text) { run.errors.ReportError(text); }};
    ends.stopAsked = [&run] { return run.runStop != nullptr && run.runStop->asked(); };
    ends.inputReady = std::move(inputReady);
    // The log closes once the channels have closed their pages, before the summaries.
    ends.inputEnded = run.stop;
    return radio.Run(ends);
}
