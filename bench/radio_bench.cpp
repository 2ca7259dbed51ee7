// The radio's costs on the benchmark capture (bench/iq_capture.h), in CPU seconds per second of
// IQ on one core, printed as tables:
//   1. the channeliser candidates, 96 channels of 25 kHz at 2.4 MS/s;
//   2. the radio with all 96 watched and `carrying` of them sending pages, stage by stage;
//   3. the same channels the way users decode them now (one chain per channel), and the ratio.
//   radio_bench [CARRYING [SECONDS]]
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "bench/iq_capture.h"
#include "bench/per_channel_chain.h"
#include "common/decoder_options.h"
#include "decoder/decoder.h"
#include "decoder/once_per_page.h"
#include "radio/fast_channelizer.h"
#include "radio/iq_file.h"
#include "radio/radio_receiver.h"
#include "tests/support/recording_view.h"

#ifdef PELORAND_HAVE_LIQUID
#include <liquid/liquid.h>
#endif

namespace {

using Iq = std::complex<float>;
constexpr std::size_t kRead = 16384;

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double Measure(const std::function<void()>& work) {
    const double start = CpuSeconds();
    work();
    return CpuSeconds() - start;
}

std::vector<Iq> Convert(const std::vector<std::uint8_t>& bytes) {
    std::vector<Iq> samples(bytes.size() / 2);
    radio::ConvertIq(radio::IqFormat::kCu8, bytes, samples);
    return samples;
}

class PageCount final : public PageSink {
  public:
    void Accept(const PageRecord& page) override {
        pages.insert(std::to_string(page.frequencyHz) + " " + std::to_string(page.ric) + " " +
                     std::string(page.text));
        if (page.damaged) ++damaged;
    }
    std::set<std::string> pages;
    int damaged = 0;
};

void SetEnhanced(DecoderOptions& options) {
    options.correct = true;
    options.robust = true;
    options.baud = DecoderOptions::kBaudAuto;
}

void Candidates(const std::vector<Iq>& iq, double seconds) {
    std::printf("\nChanneliser candidates: 96 channels of 25 kHz, CPU s per s of IQ\n");
    std::printf("%-58s %8s\n", "candidate", "cpu/s");
    radio::FastChannelizer fft(bench::kIqRate);
    for (const std::int64_t channel : bench::AllChannels())
        fft.AddChannel(static_cast<double>(channel - bench::kIqCenter));
    std::vector<Iq> out(fft.outputPerBlock());
    const double all = Measure([&] {
        for (std::size_t at = 0; at + fft.hop() <= iq.size(); at += fft.hop()) {
            fft.Transform(std::span(iq).subspan(at, fft.hop()));
            for (std::size_t c = 0; c < 96; ++c) fft.Extract(c, out);
        }
    });
    std::printf("%-58s %8.4f\n", "FFT fast convolution (FFTW), every channel extracted",
                all / seconds);
    float sink = 0.0f;
    const double idle = Measure([&] {
        for (std::size_t at = 0; at + fft.hop() <= iq.size(); at += fft.hop()) {
            fft.Transform(std::span(iq).subspan(at, fft.hop()));
            for (std::size_t c = 0; c < 96; ++c) sink += fft.ChannelPower(c);
        }
    });
    std::printf("%-58s %8.4f\n", "FFT fast convolution, power only (no carrier anywhere)",
                idle / seconds);
#ifdef PELORAND_HAVE_LIQUID
    firpfbch2_crcf bank = firpfbch2_crcf_create_kaiser(LIQUID_ANALYZER, 96, 4, 60.0f);
    std::vector<Iq> bankOut(96);
    const double pfb = Measure([&] {
        for (std::size_t at = 0; at + 48 <= iq.size(); at += 48)
            firpfbch2_crcf_execute(bank, const_cast<Iq*>(iq.data() + at), bankOut.data());
    });
    firpfbch2_crcf_destroy(bank);
    std::printf("%-58s %8.4f\n", "polyphase filter bank (liquid-dsp firpfbch2, M=96, m=4)",
                pfb / seconds);
#else
    std::printf("%-58s %8s\n", "polyphase filter bank (liquid-dsp not installed)", "-");
#endif
    if (sink < 0.0f) std::puts("");
}

void Radio(const std::vector<std::uint8_t>& bytes, double seconds, int carrying) {
    RecordingView view;
    DecoderOptions options;
    SetEnhanced(options);
    PageCount count;
    OncePerPage once(count);
    once.ResetForRun(true);
    radio::RadioReceiver receiver({bench::kIqRate, bench::kIqCenter, bench::AllChannels()}, view,
                                  options, once, FixedClock());
    receiver.ResetForRun();
    receiver.MeasureStages();
    std::vector<Iq> samples(kRead);
    double conversion = 0.0;
    const double total = Measure([&] {
        for (std::size_t at = 0; at < bytes.size(); at += 2 * kRead) {
            const std::size_t length = std::min(2 * kRead, bytes.size() - at);
            conversion += Measure([&] {
                radio::ConvertIq(radio::IqFormat::kCu8, std::span(bytes).subspan(at, length),
                                 samples);
            });
            receiver.ProcessIq(std::span(samples.data(), length / 2));
        }
        receiver.EndOfInput();
    });
    const radio::StageCosts& c = receiver.stageCosts();
    std::size_t expected = 0;
    for (const auto& channel : bench::Traffic(carrying)) expected += channel.pages.size();
    std::printf(
        "\nThe radio: 96 channels watched, %d carrying pages; s per s of IQ "
        "(CPU)\n",
        carrying);
    std::printf("%-30s %8s\n", "stage", "s/s");
    std::printf("%-30s %8.4f\n", "conversion (cu8)", conversion / seconds);
    std::printf("%-30s %8.4f\n", "channeliser (FFT)", c.channelizer / seconds);
    std::printf("%-30s %8.4f\n", "carrier detection", c.carrier / seconds);
    std::printf("%-30s %8.4f\n", "extraction (small FFTs)", c.extraction / seconds);
    std::printf("%-30s %8.4f\n", "discriminators", c.discriminators / seconds);
    std::printf("%-30s %8.4f\n", "decoders", c.decoders / seconds);
    std::printf("%-30s %8.4f\n", "total, CPU", total / seconds);
    std::printf("%-30s %8.1f\n", "times real time, one core", seconds / total);
    std::printf("%-30s %5zu of %zu (%d damaged)\n", "pages found", count.pages.size(), expected,
                count.damaged);
    std::printf("%-30s %8.3f\n", "channel blocks decoded",
                static_cast<double>(receiver.blocksDecoded()) /
                    static_cast<double>(receiver.blocksDecoded() + receiver.blocksSkipped()));
}

void PerChannel(const std::vector<Iq>& iq, double seconds, double radioSeconds) {
    RecordingView view;
    DecoderOptions options;
    SetEnhanced(options);
    PageCount count;
    std::vector<std::unique_ptr<bench::PerChannelChain>> chains;
    std::vector<std::unique_ptr<Decoder>> decoders;
    NullLevelMeter meter;
    for (const std::int64_t channel : bench::AllChannels()) {
        chains.push_back(std::make_unique<bench::PerChannelChain>(
            bench::kIqRate, static_cast<double>(channel - bench::kIqCenter), 100));
        decoders.push_back(std::make_unique<Decoder>(view, meter, options, count, FixedClock()));
        decoders.back()->ResetForRun();
        decoders.back()->SetSampleRate(12000);
    }
    std::vector<float> audio;
    std::vector<std::uint8_t> bytes;
    double chainSeconds = 0.0;
    double decoderSeconds = 0.0;
    for (std::size_t at = 0; at < iq.size(); at += kRead) {
        const auto block = std::span(iq).subspan(at, std::min(kRead, iq.size() - at));
        for (std::size_t c = 0; c < chains.size(); ++c) {
            audio.clear();
            chainSeconds += Measure([&] { chains[c]->Process(block, audio); });
            decoderSeconds += Measure([&] {
                bytes.resize(audio.size());
                for (std::size_t i = 0; i < audio.size(); ++i)
                    bytes[i] = static_cast<std::uint8_t>(128.0f + 127.0f * audio[i]);
                decoders[c]->ProcessBuffer({bytes.data(), bytes.size(), audio.data()});
            });
        }
    }
    std::printf(
        "\nOne chain per channel (mixer, 801-tap decimating low-pass, discriminator), "
        "96 channels, on %.1f s of the IQ\n",
        seconds);
    std::printf("%-30s %8s\n", "stage", "cpu/s");
    std::printf("%-30s %8.4f\n", "chains", chainSeconds / seconds);
    std::printf("%-30s %8.4f\n", "decoders (every channel)", decoderSeconds / seconds);
    std::printf("%-30s %8.4f\n", "total", (chainSeconds + decoderSeconds) / seconds);
    std::printf("%-30s %8.1f\n", "ratio to the radio's total",
                (chainSeconds + decoderSeconds) / seconds / radioSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    const int carrying = argc > 1 ? std::atoi(argv[1]) : 4;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 8.0;
    std::vector<std::uint8_t> bytes = iqsignal::Encode(bench::Capture(carrying, seconds), "cu8");
    std::vector<Iq> iq = Convert(bytes);
    Candidates(iq, seconds);
    RecordingView view;
    DecoderOptions options;
    SetEnhanced(options);
    PageCount count;
    OncePerPage once(count);
    radio::RadioReceiver timing({bench::kIqRate, bench::kIqCenter, bench::AllChannels()}, view,
                                options, once, FixedClock());
    timing.ResetForRun();
    const double radioTotal =
        Measure([&] {
            std::vector<Iq> samples(kRead);
            for (std::size_t at = 0; at < bytes.size(); at += 2 * kRead) {
                const std::size_t length = std::min(2 * kRead, bytes.size() - at);
                radio::ConvertIq(radio::IqFormat::kCu8, std::span(bytes).subspan(at, length),
                                 samples);
                timing.ProcessIq(std::span(samples.data(), length / 2));
            }
        }) /
        seconds;
    Radio(bytes, seconds, carrying);
    // The per-channel chains cost about a second per second: two seconds of IQ tell it.
    const double chainSeconds = std::min(seconds, 2.0);
    iq.resize(static_cast<std::size_t>(chainSeconds * bench::kIqRate));
    PerChannel(iq, chainSeconds, radioTotal);
    return 0;
}
