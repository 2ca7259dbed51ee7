#include "cli/iq_input.h"

#include <unistd.h>

#include <cmath>
#include <complex>
#include <vector>

#include "cli/run_stop.h"
#include "radio/radio_receiver.h"

namespace {

// IQ samples read and channelised at a time.
constexpr std::size_t kReadSamples = 16384;

}  // namespace

std::optional<std::string> IqInput::Prepare() {
    if (prepared_) return std::nullopt;
    const radio::IqFormat format = settings_.format.value_or(
        radio::FormatOfName(settings_.path).value_or(radio::IqFormat::kCu8));
    if (auto failure = file_.Open(settings_.path, format)) return failure;
    if (file_.sampleRate() > 0.0 && settings_.sampleRate > 0.0 &&
        settings_.sampleRate != file_.sampleRate()) {
        return "the IQ file " + settings_.path + " holds " +
               std::to_string(std::lround(file_.sampleRate())) + " samples per second, not the " +
               std::to_string(std::lround(settings_.sampleRate)) + " of --sample-rate";
    }
    if (settings_.sampleRate <= 0.0) settings_.sampleRate = file_.sampleRate();
    if (settings_.sampleRate <= 0.0) return "raw IQ needs its sample rate: give --sample-rate";
    radio::ChannelRequest request{settings_.sampleRate, settings_.centerHz, settings_.channelsHz,
                                  settings_.rasterHz};
    if (auto refusal = radio::PlanChannels(request, channels_)) return refusal;
    prepared_ = true;
    return std::nullopt;
}

std::optional<std::string> IqInput::Run(CliRunContext& run) {
    if (auto failure = Prepare()) return failure;
    radio::RadioReceiver receiver(
        {settings_.sampleRate, settings_.centerHz, channels_, settings_.ppm}, *run.view,
        *run.options, *run.pages, *run.clock);
    receiver.ResetForRun();
    if (run.firstSamples) run.firstSamples();
    std::vector<std::complex<float>> samples(kReadSamples);
    const bool piped = settings_.path == radio::IqFile::kStandardInput;
    while (run.runStop == nullptr || !run.runStop->asked()) {
        if (piped && !WaitForInput(STDIN_FILENO, run.runStop)) break;
        const std::size_t got = file_.Read(samples);
        if (got == 0) break;
        receiver.ProcessIq(std::span(samples.data(), got));
    }
    receiver.EndOfInput();
    run.stop();
    return file_.problem();
}
