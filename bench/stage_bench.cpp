// Samples per second of each stage of the chain on the same air as bench/compare_multimon.sh: a
// minute at 22050 samples/s of 512 bit/s transmissions between stretches of receiver noise. The
// 16-bit to 8-bit conversion (each path), the classic slicer (its scan and, for comparison, one
// ProcessSample per sample), the robust receiver, and the whole decoder: classic, enhanced at
// 512 bit/s, enhanced at all three rates.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "common/message_view.h"
#include "decoder/decoder.h"
#include "slicer/robust_receiver.h"
#include "slicer/slicer.h"
#include "sources/top_bytes.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/pocsag_encoder.h"

namespace {

constexpr int kRate = 22050;
constexpr std::size_t kBlock = 1102;

class CountingBits final : public BitSink {
  public:
    void ProcessBit(std::uint8_t level) override { count += level; }
    std::size_t count = 0;
};

// The air as 16-bit little-endian samples, made once.
const std::vector<std::uint8_t>& Air16() {
    static const std::vector<std::uint8_t> air = [] {
        std::mt19937 random(512);
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t transmission = 0; bytes.size() < 2u * 60 * kRate; ++transmission) {
            std::vector<pocsag::Page> pages(1 + random() % 4);
            for (pocsag::Page& page : pages) {
                page.ric = 8 + random() % 2097000;
                page.coding =
                    random() % 3 == 0 ? pocsag::Coding::Numeric : pocsag::Coding::Alphanumeric;
                page.text = page.coding == pocsag::Coding::Numeric ? "0123456789"
                                                                   : "Meeting moved to room B4";
            }
            const auto gap = static_cast<int>(kRate + random() % (5 * kRate));
            const std::vector<double> levels = pocsag::RenderLevels(
                pocsag::TransmissionBits(pocsag::Batches(pages)), {.sampleRate = kRate,
                                                                   .amplitude = 70,
                                                                   .inverted = true,
                                                                   .noiseSigma = 10,
                                                                   .seed = transmission,
                                                                   .lowpassAlpha = 0.35,
                                                                   .leadSamples = gap,
                                                                   .tailSamples = 4000});
            for (double level : levels) {
                const auto s16 = static_cast<std::uint16_t>(
                    std::clamp(std::lround(level * 256), -32768L, 32767L));
                bytes.push_back(static_cast<std::uint8_t>(s16));
                bytes.push_back(static_cast<std::uint8_t>(s16 >> 8));
            }
        }
        return bytes;
    }();
    return air;
}

const std::vector<std::uint8_t>& Air8() {
    static const std::vector<std::uint8_t> air = [] {
        const std::vector<std::uint8_t>& wide = Air16();
        std::vector<std::uint8_t> samples(wide.size() / 2);
        top_bytes::Portable(wide.data(), samples.size(), samples.data());
        return samples;
    }();
    return air;
}

void CountSamples(benchmark::State& state, std::size_t perPass) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(perPass));
    state.counters["times_real_time"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(perPass) / kRate,
        benchmark::Counter::kIsRate);
}

// Each block of 64 capture buffers, as raw input converts them.
template <void (*Convert)(const std::uint8_t*, std::size_t, std::uint8_t*)>
void BM_TopBytes(benchmark::State& state) {
    if (Convert == top_bytes::Avx2 && !top_bytes::HasAvx2()) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    const std::vector<std::uint8_t>& wide = Air16();
    constexpr std::size_t kPiece = 64 * kBlock;
    std::vector<std::uint8_t> out(kPiece);
    const std::size_t samples = wide.size() / 2 / kPiece * kPiece;
    for (auto _ : state) {
        for (std::size_t at = 0; at < samples; at += kPiece) {
            Convert(wide.data() + 2 * at, kPiece, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    CountSamples(state, samples);
}
BENCHMARK(BM_TopBytes<top_bytes::Portable>)->Name("BM_TopBytes/portable");
BENCHMARK(BM_TopBytes<top_bytes::Sse2>)->Name("BM_TopBytes/sse2");
BENCHMARK(BM_TopBytes<top_bytes::Avx2>)->Name("BM_TopBytes/avx2");
BENCHMARK(BM_TopBytes<TopBytesOf16>)->Name("BM_TopBytes/chosen");

// range(0): 1 for the scan (ProcessBuffer), 0 for one ProcessSample per sample.
void BM_ClassicSlicer(benchmark::State& state) {
    const std::vector<std::uint8_t>& air = Air8();
    CountingBits bits;
    NullLevelMeter meter;
    Slicer slicer(bits, meter);
    slicer.SetSamplesPerBit(kRate / 512);
    slicer.ResetSlicer();
    const std::size_t samples = air.size() / kBlock * kBlock;
    for (auto _ : state) {
        for (std::size_t at = 0; at < samples; at += kBlock) {
            if (state.range(0) != 0) {
                slicer.ProcessBuffer({air.data() + at, kBlock});
            } else {
                for (std::size_t i = at; i < at + kBlock; ++i) slicer.ProcessSample(air[i]);
            }
        }
    }
    benchmark::DoNotOptimize(bits.count);
    CountSamples(state, samples);
}
BENCHMARK(BM_ClassicSlicer)->Arg(1)->Arg(0)->ArgName("scan");

void BM_RobustReceiver(benchmark::State& state) {
    const std::vector<std::uint8_t>& air = Air8();
    CountingBits bits;
    NullLevelMeter meter;
    RobustReceiver receiver(bits, meter);
    receiver.Configure(kRate, 512);
    const std::size_t samples = air.size() / kBlock * kBlock;
    for (auto _ : state) {
        for (std::size_t at = 0; at < samples; at += kBlock)
            receiver.ProcessBuffer({air.data() + at, kBlock});
    }
    benchmark::DoNotOptimize(bits.count);
    CountSamples(state, samples);
}
BENCHMARK(BM_RobustReceiver);

// range(0): 0 classic, 1 enhanced at 512 bit/s, 2 enhanced at all three rates.
void BM_WholeChain(benchmark::State& state) {
    const std::vector<std::uint8_t>& air = Air8();
    NullMessageView view;
    NullLevelMeter meter;
    DecoderOptions options;
    const bool enhanced = state.range(0) != 0;
    options.correct = enhanced;
    options.robust = enhanced;
    options.baud = state.range(0) == 2 ? DecoderOptions::kBaudAuto : 512;
    LogFile log;
    const Timestamper clock;
    ViewAndLog viewAndLog(view, log, clock);
    Decoder decoder(view, meter, options, viewAndLog, clock);
    decoder.ResetForRun();
    decoder.SetSampleRate(kRate);
    const std::size_t samples = air.size() / kBlock * kBlock;
    for (auto _ : state) {
        for (std::size_t at = 0; at < samples; at += kBlock)
            decoder.ProcessBuffer({air.data() + at, kBlock});
    }
    CountSamples(state, samples);
}
BENCHMARK(BM_WholeChain)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode");

}  // namespace

BENCHMARK_MAIN();
