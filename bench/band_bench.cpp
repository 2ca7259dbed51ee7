// What the window's spectrum strip costs a radio run, in CPU seconds per second of IQ on one core,
// on the benchmark capture (bench/iq_capture.h, 96 channels of 25 kHz at 2.4 MS/s, `carrying` of
// them sending pages): the radio alone, the radio with the band taken for the strip at each rate,
// and one repaint of the strip at the window's sizes.
//   band_bench [CARRYING [SECONDS [PNG]]]   (PNG: the wide strip as drawn, to look at)
#include <time.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/radio/band_strip.h"
#include "bench/iq_capture.h"
#include "common/decoder_options.h"
#include "decoder/page_record.h"
#include "live/band_snapshot.h"
#include "radio/iq_file.h"
#include "radio/radio_receiver.h"
#include "tests/support/recording_view.h"

namespace {

using Iq = std::complex<float>;
constexpr std::size_t kRead = 16384;

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

class NoPages final : public PageSink {
  public:
    void Accept(const PageRecord&) override { ++pages; }
    int pages = 0;
};

// The radio over the capture, with the observer given; CPU seconds.
double Run(const std::vector<Iq>& iq, radio::BlockObserver* observer, int& pages) {
    RecordingView view;
    DecoderOptions options;
    options.correct = true;
    options.robust = true;
    options.baud = DecoderOptions::kBaudAuto;
    NoPages sink;
    radio::RadioReceiver receiver({bench::kIqRate, bench::kIqCenter, bench::AllChannels()}, view,
                                  options, sink, FixedClock());
    receiver.SetBlockObserver(observer);
    receiver.ResetForRun();
    const double start = CpuSeconds();
    for (std::size_t at = 0; at < iq.size(); at += kRead)
        receiver.ProcessIq(std::span(iq).subspan(at, std::min(kRead, iq.size() - at)));
    receiver.EndOfInput();
    pages = sink.pages;
    return CpuSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
    const int carrying = argc > 1 ? std::atoi(argv[1]) : 4;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 8.0;
    const std::vector<std::uint8_t> bytes =
        iqsignal::Encode(bench::Capture(carrying, seconds), "cu8");
    std::vector<Iq> iq(bytes.size() / 2);
    radio::ConvertIq(radio::IqFormat::kCu8, bytes, iq);
    const double iqSeconds = static_cast<double>(iq.size()) / bench::kIqRate;

    std::printf("Spectrum strip: 96 channels of 25 kHz watched, %d carrying, %.1f s of IQ\n",
                carrying, iqSeconds);
    std::printf("%-34s %8s %8s %6s\n", "run", "cpu/s", "extra", "pages");
    int pages = 0;
    const double alone = Run(iq, nullptr, pages);
    std::printf("%-34s %8.4f %8s %6d\n", "radio alone", alone / iqSeconds, "-", pages);
    for (const double takes : {5.0, 25.0, 250.0}) {
        live::BandSnapshot snapshot(SpectrumStrip::kColumns, takes);
        const double with = Run(iq, &snapshot, pages);
        char name[64];
        std::snprintf(name, sizeof name, "band taken %g times a second", takes);
        std::printf("%-34s %8.4f %+8.4f %6d\n", name, with / iqSeconds, (with - alone) / iqSeconds,
                    pages);
    }

    // One take alone, many times over the receiver's last block: what the runs above cannot tell
    // apart from a loaded machine's noise.
    RecordingView view;
    DecoderOptions options;
    NoPages sink;
    radio::RadioReceiver receiver({bench::kIqRate, bench::kIqCenter, bench::AllChannels()}, view,
                                  options, sink, FixedClock());
    receiver.ProcessIq(std::span(iq).subspan(0, static_cast<std::size_t>(bench::kIqRate)));
    // Taken at every block.
    live::BandSnapshot everyBlock(SpectrumStrip::kColumns, 1e9);
    constexpr int kTakes = 20000;
    const double start = CpuSeconds();
    for (int i = 0; i < kTakes; ++i) everyBlock.BlockDone(receiver);
    const double take = (CpuSeconds() - start) / kTakes;
    const double blocksPerSecond =
        bench::kIqRate / static_cast<double>(receiver.channelizer().hop());
    std::printf("\n%-34s %10.2f\n", "one take of the band, us", take * 1e6);
    std::printf("%-34s %10.6f\n", "at 5 a second, cpu/s of IQ", 5.0 * take);
    std::printf("%-34s %10.6f\n", "at every block, cpu/s of IQ", blocksPerSecond * take);

    // One repaint of the strip with the last band, at the designed window's size and a wide one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    live::BandSnapshot snapshot(SpectrumStrip::kColumns);
    Run(std::vector<Iq>(iq.begin(), iq.begin() + static_cast<std::ptrdiff_t>(bench::kIqRate)),
        &snapshot, pages);
    std::printf("\n%-34s %10s\n", "strip repaint", "ms each");
    for (const int width : {100, 800}) {
        SpectrumStrip strip(nullptr, [](std::int64_t) { return QString(); });
        strip.resize(width, 52);
        strip.Show(snapshot.Latest());
        QImage image(strip.size(), QImage::Format_RGB32);
        constexpr int kRepaints = 200;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRepaints; ++i) strip.render(&image);
        const std::chrono::duration<double, std::milli> spent =
            std::chrono::steady_clock::now() - start;
        char name[64];
        std::snprintf(name, sizeof name, "%d x 52 pixels", width);
        std::printf("%-34s %10.3f\n", name, spent.count() / kRepaints);
        if (argc > 3 && width == 800) image.save(argv[3]);
    }
    return 0;
}
