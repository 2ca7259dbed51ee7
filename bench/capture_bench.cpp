// The live path's budget: one capture buffer holds 100 ms of audio, so its decoding (and the
// capture object's work around it) must take a small share of that. Reports the share directly.
#include <benchmark/benchmark.h>

#include "common/capture_format.h"
#include "common/message_view.h"
#include "decoder/decoder.h"
#include "sources/taudiodev.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/fake_wavein.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_errors.h"

namespace {

constexpr auto kBuffer = static_cast<std::size_t>(capture::kBufferSize);
constexpr double kBufferSeconds = 0.1;

std::vector<std::uint8_t> Signal() {
    std::vector<pocsag::Page> pages;
    for (std::uint32_t i = 0; i < 20; ++i) {
        pages.push_back(
            {.ric = 2000 + 13 * i,
             .coding = i % 2 ? pocsag::Coding::Numeric : pocsag::Coding::Alphanumeric,
             .text = i % 2 ? "0123456789" : "The quick brown fox jumps over the lazy dog"});
    }
    return pocsag::TransmitU8(pages,
                              {.amplitude = 90, .noiseSigma = 12, .seed = 7, .lowpassAlpha = 0.5});
}

// CPU time per buffer as a percentage of the 100 ms that the buffer holds.
void ReportShare(benchmark::State& state) {
    state.counters["percent_of_100ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBufferSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Decoder::ProcessBuffer on one buffer at a time, walking through a noisy transmission.
void BM_DecodeOneBuffer(benchmark::State& state) {
    const auto signal = Signal();
    NullMessageView view;
    NullLevelMeter meter;
    DecoderOptions options;
    LogFile log;
    const Timestamper clock;
    ViewAndLog viewAndLog(view, log, clock);
    Decoder decoder(view, meter, options, viewAndLog, clock);
    decoder.ResetForRun();
    std::size_t at = 0;
    for (auto _ : state) {
        decoder.ProcessBuffer({signal.data() + at, kBuffer});
        at += kBuffer;
        if (at + kBuffer > signal.size()) at = 0;
    }
    ReportShare(state);
}
BENCHMARK(BM_DecodeOneBuffer)->Unit(benchmark::kMicrosecond);

// The whole notification: TAudioDev decodes the buffer, gives it back and queues its replacement.
void BM_NotificationOfOneBuffer(benchmark::State& state) {
    const auto signal = Signal();
    NullMessageView view;
    NullLevelMeter meter;
    DecoderOptions options;
    LogFile log;
    const Timestamper clock;
    ViewAndLog viewAndLog(view, log, clock);
    Decoder decoder(view, meter, options, viewAndLog, clock);
    FakeWaveIn driver;
    RecordingErrors errors;
    TAudioDev dev(driver, errors, decoder);
    decoder.ResetForRun();
    dev.devOpen(TAudioDev::kInput);
    dev.waveInBegin();
    std::size_t at = 0;
    for (auto _ : state) {
        if (!driver.Complete({signal.data() + at, kBuffer})) {
            state.SkipWithError("the fake driver had no buffer queued");
            break;
        }
        at += kBuffer;
        if (at + kBuffer > signal.size()) at = 0;
    }
    ReportShare(state);
    dev.devClose();
}
BENCHMARK(BM_NotificationOfOneBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
