// The archive's cost: pages per second into a fresh archive (Accept until Close, so every page is
// committed), and the time a 2,400-page WAV file run takes without and with --archive (the whole
// file run through the real file reader, the decoder and, with the archive, the fan-out).
//   build/bench/archive_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/message_view.h"
#include "decoder/decoder.h"
#include "decoder/page_fan_out.h"
#include "outputs/page_archive.h"
#include "sources/audio_file.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_writer.h"

namespace {

void ArchivePages(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back("Call the office at once, room B4 " + std::to_string(i));
    for (auto _ : state) {
        TempDir dir;
        PageArchive archive([](const std::string&) {});
        if (archive.Open((dir / "pages.db").string()))
            state.SkipWithError("cannot open the archive");
        PageRecord page;
        page.type = "Alphanummeric";
        page.source = "/recordings/long.wav";
        for (int i = 0; i < count; ++i) {
            page.ric = 1000 + i;
            page.text = texts[static_cast<std::size_t>(i)];
            page.position = i * 0.25;
            archive.Accept(page);
        }
        if (archive.Close()) state.SkipWithError("pages not archived");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ArchivePages)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2,400 pages in transmissions of ten, written once for all the runs.
const std::filesystem::path& LongFile() {
    static const TempDir dir;
    static const std::filesystem::path path = [] {
        std::vector<std::uint8_t> samples;
        for (int t = 0; t < 240; ++t) {
            std::vector<pocsag::Page> pages;
            for (int p = 0; p < 10; ++p) {
                pages.push_back({static_cast<std::uint32_t>(10000 + t * 10 + p),
                                 pocsag::Coding::Alphanumeric,
                                 "Page " + std::to_string(t * 10 + p) + " ETA 15 min."});
            }
            pocsag::RenderOptions options;
            options.tailSamples = 2000;
            const std::vector<std::uint8_t> part = pocsag::TransmitU8(pages, options);
            samples.insert(samples.end(), part.begin(), part.end());
        }
        const std::filesystem::path file = dir / "long.wav";
        wave::WriteFile(file, wave::File({}, samples));
        return file;
    }();
    return path;
}

void FileRun(benchmark::State& state) {
    const bool withArchive = state.range(0) != 0;
    const std::filesystem::path& file = LongFile();
    std::int64_t pages = 0;
    for (auto _ : state) {
        TempDir dir;
        NullMessageView view;
        NullLevelMeter meter;
        DecoderOptions options;
        LogFile log;
        const Timestamper clock;
        PageArchive archive([](const std::string&) {});
        ViewAndLog viewAndLog(view, log, clock);
        PageFanOut fanOut;
        Decoder decoder(view, meter, options, fanOut, clock);
        if (withArchive) fanOut.AddSink(archive);
        fanOut.AddSink(viewAndLog);
        if (withArchive) {
            if (archive.Open((dir / "pages.db").string()))
                state.SkipWithError("cannot open the archive");
        }
        decoder.ResetForRun();
        WaveFileSource source(
            decoder, [] {}, file.string());
        if (ReadAudioFile(source, decoder, [] {})) state.SkipWithError("cannot read the file");
        if (withArchive) {
            archive.Close();
            pages = static_cast<std::int64_t>(archive.written());
        }
    }
    if (withArchive) state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(FileRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
