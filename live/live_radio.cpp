#include "live/live_radio.h"

#include <complex>
#include <cstdio>
#include <vector>

#include "radio/iq_file.h"

namespace live {

namespace {

constexpr std::size_t kReadBytes = 32768;
constexpr int kReadWaitMs = 200;

}  // namespace

std::optional<std::string> RunLiveRadio(const LiveRun& run) {
    std::vector<std::uint8_t> bytes(kReadBytes);
    std::vector<std::complex<float>> samples(kReadBytes / 2);
    while (!run.stopAsked || !run.stopAsked()) {
        const IqRing::Piece piece = run.ring.Read(bytes, kReadWaitMs);
        for (const std::string& note : piece.notes) run.say(note);
        if (piece.firstOverrun) {
            run.say(
                "samples lost: the decoding fell behind the input (counted; a summary at the "
                "end)");
        }
        if (piece.gap) run.receiver.Interrupt(piece.lostSamples);
        if (piece.bytes > 0) {
            radio::ConvertIq(radio::IqFormat::kCu8, std::span(bytes.data(), piece.bytes), samples);
            run.receiver.ProcessIq(std::span(samples.data(), piece.bytes / 2));
        }
        if (piece.closed) return run.ring.problem();
    }
    return std::nullopt;
}

std::optional<std::string> LostSummary(std::int64_t lostSamples, std::int64_t overruns,
                                       double sampleRate) {
    if (lostSamples == 0) return std::nullopt;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(lostSamples) / sampleRate);
    return "lost " + std::to_string(lostSamples) + " samples of IQ (" + seconds + " s) in " +
           std::to_string(overruns) + (overruns == 1 ? " overrun" : " overruns") +
           ": the decoding fell behind the input";
}

}  // namespace live
