// The sound card at full resolution: a 16-bit device (ALSA's file device behind its plug) recorded
// through PortAudio, the wave-input layer and TAudioDev. The checked decoder gets the device's
// samples beside the 8-bit ones; a quiet signal whose 8-bit samples hold one to three levels then
// gives every page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "common/capture_format.h"
#include "common/sample_sink_decorator.h"
#include "decoder/decoder.h"
#include "sources/portaudio_wavein.h"
#include "sources/taudiodev.h"
#include "tests/support/alsa_file_device.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/eventually.h"
#include "tests/support/page_lines.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_errors.h"
#include "tests/support/recording_view.h"
#include "tests/support/wave_writer.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kPatience = 60s;

std::vector<pocsag::Page> QuietPages() {
    std::vector<pocsag::Page> pages;
    for (std::uint32_t i = 0; i < 20; ++i) {
        pages.push_back(
            {.ric = 1000 + 37 * i,
             .coding = i % 4 == 3 ? pocsag::Coding::Numeric : pocsag::Coding::Alphanumeric,
             .text = i % 4 == 3 ? "0123" + std::to_string(i) : "Quiet page " + std::to_string(i)});
    }
    return pages;
}

// Two quiet signals whose loudest samples lie at about -46 dBFS (164 of 32768), no noise.
struct Quiet {
    const char* name;
    // In 16-bit steps.
    double swing;
    double offset;
    // The 8-bit samples alone lose pages at some starts over a bit (centred), or at every start
    // (off centre: all the 8-bit samples on one value).
    bool losesEverywhere;
};
constexpr Quiet kQuiet[] = {{"centred", 164, 0, false}, {"off centre", 40, 124, true}};

void PrintTo(const Quiet& quiet, std::ostream* out) {
    *out << quiet.name;
}

// The pages at 512 bit/s as 16-bit signed little-endian samples at the capture rate.
std::vector<std::uint8_t> QuietSignal(const Quiet& quiet) {
    // The lead-in silence outlasts what piles up in the paced FIFO before recording starts.
    const pocsag::RenderOptions render{.sampleRate = capture::kSampleRate,
                                       .bitRate = 512,
                                       .amplitude = quiet.swing / 256,
                                       .leadSamples = 6000,
                                       .tailSamples = 3000};
    std::vector<double> levels =
        pocsag::RenderLevels(pocsag::TransmissionBits(pocsag::Batches(QuietPages())), render);
    for (double& level : levels) level += quiet.offset / 256;
    const wave::Format format{.sampleRate = capture::kSampleRate, .bitsPerSample = 16};
    return wave::EncodeLevels(format, {levels});
}

std::int16_t SampleAt(const std::vector<std::uint8_t>& signal, std::size_t i) {
    return static_cast<std::int16_t>(signal[2 * i] | (signal[2 * i + 1] << 8));
}

// What a device asked for 8-bit samples hands over: the top byte of each.
std::vector<std::uint8_t> TopBytes(const std::vector<std::uint8_t>& signal) {
    std::vector<std::uint8_t> bytes(signal.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>((SampleAt(signal, i) >> 8) + 128);
    }
    return bytes;
}

std::vector<std::string> ExpectedLines() {
    std::vector<std::string> lines;
    for (const pocsag::Page& page : QuietPages()) lines.push_back(ExpectedPageLine(page));
    return lines;
}

void MakeEnhanced(DecoderOptions& options) {
    options.correct = true;
    options.robust = true;
    options.baud = DecoderOptions::kBaudAuto;
}

// Before: the 8-bit samples of a quiet signal alone (what the sound card gave every decoder)
// hold one to three levels and lose pages.
TEST(SoundCardFullSamples, TheEightBitSamplesAloneLosePages) {
    for (const Quiet& quiet : kQuiet) {
        SCOPED_TRACE(quiet.name);
        const std::vector<std::uint8_t> signal = QuietSignal(quiet);
        const std::vector<std::uint8_t> bytes = TopBytes(signal);
        std::array<int, 256> seen{};
        for (const std::uint8_t b : bytes) seen[b] = 1;
        EXPECT_LE(std::count(seen.begin(), seen.end(), 1), 3);
        std::int16_t peak = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            peak = std::max<std::int16_t>(peak,
                                          static_cast<std::int16_t>(std::abs(SampleAt(signal, i))));
        }
        EXPECT_NEAR(20 * std::log10(peak / 32768.0), -46, 0.5);

        DecoderHarness harness;
        MakeEnhanced(harness.options);
        const std::vector<std::string> expected = ExpectedLines();
        const std::size_t starts = capture::kSampleRate / 512 + 2;
        std::size_t losing = 0;
        for (std::size_t start = 0; start < starts; ++start) {
            harness.view.lines.clear();
            harness.ResetForRun();
            harness.decoder.SetSampleRate(capture::kSampleRate);
            harness.FeedInBlocks(std::vector<std::uint8_t>(
                bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end()));
            harness.decoder.EndOfInput();
            const std::vector<std::string> pages = PagesInView(harness.view.lines);
            if (pages != expected) ++losing;
            if (quiet.losesEverywhere) {
                EXPECT_TRUE(pages.empty()) << "start " << start;
            }
        }
        EXPECT_EQ(losing == starts, quiet.losesEverywhere);
        EXPECT_GT(losing, 0u);
    }
}

// The view is written on the layer's notify thread and read by the test.
class SharedView final : public MessageView {
  public:
    void AddLine(std::string_view text) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(text);
        changed_.notify_all();
    }
    void Clear() override {}
    // Bounded: true once every line of `wanted` is among the page lines shown.
    bool WaitForPages(const std::vector<std::string>& wanted) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] {
            const std::vector<std::string> pages = PagesInView(lines_);
            return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& line) {
                return std::find(pages.begin(), pages.end(), line) != pages.end();
            });
        });
    }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

class QuietDeviceTest : public ::testing::TestWithParam<Quiet> {};

TEST_P(QuietDeviceTest, TheCheckedDecoderGetsEveryPage) {
    AlsaFileDevice device(QuietSignal(GetParam()), AlsaFileDevice::Mode::Paced,
                          AlsaFileDevice::Width::Signed16);
    device.UseForThisProcess();
    SharedView view;
    NullLevelMeter meter;
    DecoderOptions options;
    MakeEnhanced(options);
    LogFile log;
    const Timestamper clock = FixedClock();
    ViewAndLog viewAndLog(view, log, clock);
    Decoder decoder(view, meter, options, viewAndLog, clock);
    PortAudioWaveIn driver(10s);
    RecordingErrors errors;
    TAudioDev dev(driver, errors, decoder);

    decoder.ResetForRun();
    ASSERT_TRUE(decoder.readsFullSamples());
    dev.devOpen(TAudioDev::kInput);
    dev.waveInBegin();
    ASSERT_EQ(errors.Texts(), std::vector<std::string>{});
    EXPECT_TRUE(view.WaitForPages(ExpectedLines()));
    dev.devClose();
    EXPECT_EQ(dev.devClosed(), 1);
    EXPECT_TRUE(errors.Texts().empty());
    // Nothing shown beyond the pages sent (a pass may repeat them).
    for (const std::string& line : PagesInView(view.Lines())) {
        const auto expected = ExpectedLines();
        EXPECT_NE(std::find(expected.begin(), expected.end(), line), expected.end()) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(SoundCardFullSamples, QuietDeviceTest, ::testing::ValuesIn(kQuiet),
                         [](const auto& info) {
                             return std::string(info.param.losesEverywhere ? "OffCentre"
                                                                           : "Centred");
                         });

// The layer alone on the 16-bit device, with and without full resolution: at full resolution the
// 8-bit samples are the device samples' top bytes and the full block holds the samples
// themselves; without it the full block is left alone.
TEST(SoundCardFullSamples, TheLayerKeepsTheEightBitSamplesAndAddsTheFullOnes) {
    // No two neighbouring samples alike, with the whole 16-bit range in use.
    std::vector<std::uint8_t> signal;
    for (std::size_t i = 0; i < 5000; ++i) {
        const auto sample = static_cast<std::uint16_t>(i * 7919 + i / 13);
        signal.push_back(static_cast<std::uint8_t>(sample));
        signal.push_back(static_cast<std::uint8_t>(sample >> 8));
    }
    AlsaFileDevice device(signal, AlsaFileDevice::Mode::Repeating, AlsaFileDevice::Width::Signed16);
    device.UseForThisProcess();
    const std::vector<std::uint8_t> top = TopBytes(signal);
    constexpr std::uint32_t kLength = capture::kBufferSize;
    const wavein::Format format{.formatTag = 1,
                                .channels = 1,
                                .samplesPerSec = capture::kSampleRate,
                                .avgBytesPerSec = capture::kSampleRate,
                                .blockAlign = 1,
                                .bitsPerSample = 8};

    for (const bool fullWanted : {false, true}) {
        SCOPED_TRACE(fullWanted ? "full resolution" : "8-bit only");
        PortAudioWaveIn driver(10s);
        EXPECT_EQ(driver.SetFullResolution(fullWanted), fullWanted);
        std::vector<std::uint8_t> data(kLength, 0);
        std::vector<float> full(kLength, 9.0f);
        wavein::Header header{.data = data.data(), .bufferLength = kLength, .full = full.data()};
        std::mutex mutex;
        bool done = false;
        ASSERT_EQ(driver.Open(wavein::kDefaultDevice, format,
                              [&](wavein::Message message, wavein::Header* completed) {
                                  std::lock_guard lock(mutex);
                                  if (message == wavein::Message::Data && completed != nullptr)
                                      done = true;
                              }),
                  wavein::kNoError);
        ASSERT_EQ(driver.PrepareHeader(header), wavein::kNoError);
        ASSERT_EQ(driver.AddBuffer(header), wavein::kNoError);
        ASSERT_EQ(driver.Start(), wavein::kNoError);
        EXPECT_TRUE(Eventually(
            [&] {
                std::lock_guard lock(mutex);
                return done;
            },
            kPatience));
        EXPECT_EQ(driver.Reset(), wavein::kNoError);
        EXPECT_EQ(driver.Close(), wavein::kNoError);

        ASSERT_EQ(header.bytesRecorded, kLength);
        // Asked for 8-bit samples, the device hands over those of ALSA's plug, which are not ours
        // to check; asked for 16-bit ones, the layer's 8-bit samples are their top bytes.
        if (fullWanted) {
            EXPECT_TRUE(std::equal(data.begin(), data.end(), top.begin()));
        }
        for (std::size_t i = 0; i < kLength; ++i) {
            const float wanted = fullWanted ? SampleAt(signal, i) / 32768.0f : 9.0f;
            ASSERT_FLOAT_EQ(full[i], wanted) << "sample " << i;
        }
    }
}

}  // namespace
