// ProcessBuffer throughput on a realistic 11025 samples/s transmission with receiver noise.
#include <benchmark/benchmark.h>

#include "common/message_view.h"
#include "decoder/decoder.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/pocsag_encoder.h"

namespace {

void BM_ProcessBuffer(benchmark::State& state) {
    std::vector<pocsag::Page> pages;
    for (std::uint32_t i = 0; i < 40; ++i) {
        pages.push_back(
            {.ric = 1000 + 37 * i,
             .coding = i % 2 ? pocsag::Coding::Numeric : pocsag::Coding::Alphanumeric,
             .text = i % 2 ? "0123456789" : "The quick brown fox jumps over the lazy dog"});
    }
    const auto samples = pocsag::TransmitU8(
        pages, {.amplitude = 90, .noiseSigma = 12, .seed = 5, .lowpassAlpha = 0.5});
    NullMessageView view;
    NullLevelMeter meter;
    DecoderOptions options;
    LogFile log;
    const Timestamper clock;
    ViewAndLog viewAndLog(view, log, clock);
    Decoder decoder(view, meter, options, viewAndLog, clock);
    decoder.ResetForRun();
    constexpr std::size_t kBlock = 1102;
    for (auto _ : state) {
        for (std::size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
            decoder.ProcessBuffer({samples.data() + at, kBlock});
        }
    }
    const auto perPass = static_cast<std::int64_t>(samples.size() / kBlock * kBlock);
    state.SetItemsProcessed(state.iterations() * perPass);
    state.counters["samples_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations() * perPass), benchmark::Counter::kIsRate);
    state.counters["times_real_time"] = benchmark::Counter(
        static_cast<double>(state.iterations() * perPass) / 11025.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessBuffer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
