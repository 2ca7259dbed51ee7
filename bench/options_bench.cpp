// Throughput of the decoder with the options beyond the classic one: robust bit timing, error
// correction, and the three chains of automatic bit rate, on a noisy 22050 samples/s transmission.
#include <benchmark/benchmark.h>

#include "common/message_view.h"
#include "decoder/bch.h"
#include "decoder/decoder.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/pocsag_encoder.h"

namespace {

// range(0): correct, range(1): robust, range(2): baud (0 = auto).
void BM_DecoderWithOptions(benchmark::State& state) {
    constexpr int kRate = 22050;
    std::vector<pocsag::Page> pages;
    for (std::uint32_t i = 0; i < 20; ++i) {
        pages.push_back(
            {.ric = 1000 + 37 * i,
             .coding = i % 2 ? pocsag::Coding::Numeric : pocsag::Coding::Alphanumeric,
             .text = i % 2 ? "0123456789" : "The quick brown fox jumps over the lazy dog"});
    }
    const auto samples = pocsag::TransmitU8(
        pages,
        {.sampleRate = kRate, .amplitude = 60, .noiseSigma = 20, .seed = 5, .lowpassAlpha = 0.3});
    NullMessageView view;
    NullLevelMeter meter;
    DecoderOptions options;
    options.correct = state.range(0) != 0;
    options.robust = state.range(1) != 0;
    options.baud = static_cast<int>(state.range(2));
    LogFile log;
    const Timestamper clock;
    ViewAndLog viewAndLog(view, log, clock);
    Decoder decoder(view, meter, options, viewAndLog, clock);
    decoder.ResetForRun();
    decoder.SetSampleRate(kRate);
    constexpr std::size_t kBlock = 2205;
    for (auto _ : state) {
        for (std::size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
            decoder.ProcessBuffer({samples.data() + at, kBlock});
        }
    }
    const auto perPass = static_cast<double>(samples.size() / kBlock * kBlock);
    state.counters["times_real_time"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * perPass / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecoderWithOptions)
    ->Args({0, 0, 512})
    ->Args({1, 0, 512})
    ->Args({0, 1, 512})
    ->Args({1, 1, 512})
    ->Args({1, 1, 0})
    ->Unit(benchmark::kMillisecond);

void BM_CorrectCodeword(benchmark::State& state) {
    std::vector<std::uint32_t> words;
    for (std::uint32_t i = 0; i < 1024; ++i) {
        words.push_back(pocsag::EncodeCodeword(i * 2654435761u) ^ (1u << (i % 32)) ^
                        (1u << (i * 7 % 32)));
    }
    for (auto _ : state) {
        for (std::uint32_t word : words) benchmark::DoNotOptimize(CorrectCodeword(word));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(words.size()));
}
BENCHMARK(BM_CorrectCodeword);

}  // namespace

BENCHMARK_MAIN();
