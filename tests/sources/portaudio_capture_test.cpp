// The real capture path end to end: ALSA's file device -> PortAudio -> the wave-input layer ->
// TAudioDev -> Decoder, with a page made by our encoder. Needs no sound card or sound server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/capture_format.h"
#include "decoder/decoder.h"
#include "sources/portaudio_wavein.h"
#include "sources/taudiodev.h"
#include "tests/support/alsa_file_device.h"
#include "tests/support/child_checks.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/eventually.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_errors.h"
#include "tests/support/recording_view.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kPatience = 30s;

const pocsag::Page kPage{
    .ric = 1234567, .coding = pocsag::Coding::Alphanumeric, .text = "Live from the file device"};

std::vector<std::uint8_t> Transmission() {
    // The lead-in silence outlasts what piles up in the paced FIFO before recording starts.
    return pocsag::TransmitU8({kPage}, {.leadSamples = 6000, .tailSamples = 3000});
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
    bool WaitForLine(const std::string& line, std::ptrdiff_t times) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] {
            return std::count(lines_.begin(), lines_.end(), line) >= times;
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

class PortAudioCaptureTest : public ::testing::Test {
  protected:
    explicit PortAudioCaptureTest(const std::vector<std::uint8_t>& samples = Transmission(),
                                  AlsaFileDevice::Mode mode = AlsaFileDevice::Mode::Paced)
        : device(samples, mode) {
        device.UseForThisProcess();
    }
    AlsaFileDevice device;
};

TEST_F(PortAudioCaptureTest, APageFromTheFileDeviceIsDecodedAndStopEndsTheRunCleanly) {
    ASSERT_EQ(PortAudioWaveIn::FramesPerRead(capture::kSampleRate), AlsaFileDevice::kChunk);
    SharedView view;
    NullLevelMeter meter;
    DecoderOptions options;
    LogFile log;
    const auto logPath = device.Folder() / "pelorand.log";
    ASSERT_FALSE(log.Create(logPath.string()).has_value());
    const Timestamper clock = FixedClock();
    ViewAndLog viewAndLog(view, log, clock);
    Decoder decoder(view, meter, options, viewAndLog, clock);
    PortAudioWaveIn driver;
    RecordingErrors errors;
    TAudioDev dev(driver, errors, decoder);

    // Two runs on the same objects: the first Stop must leave the device ready for the next Start.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        decoder.ResetForRun();
        dev.devOpen(TAudioDev::kInput);
        dev.waveInBegin();
        ASSERT_EQ(errors.Texts(), std::vector<std::string>{});
        EXPECT_EQ(dev.devState(), TAudioDev::kRecording);
        EXPECT_TRUE(view.WaitForLine("Data: " + kPage.text, run + 1));
        dev.devClose();
        EXPECT_EQ(dev.devClosed(), 1);
        EXPECT_EQ(dev.devState(), TAudioDev::kIdle);
    }
    log.Close();
    EXPECT_TRUE(errors.Texts().empty());

    const auto lines = view.Lines();
    const auto ric = std::find(lines.begin(), lines.end(), "Alphanummeric  RIC=1234567");
    ASSERT_NE(ric, lines.end());
    ASSERT_NE(ric + 1, lines.end());
    EXPECT_EQ(*(ric + 1), "Data: " + kPage.text);
    std::ifstream in(logPath, std::ios::binary);
    std::stringstream logText;
    logText << in.rdbuf();
    EXPECT_NE(logText.str().find("Alphanummeric  RIC=1234567  Data: " + kPage.text + "\r\n"),
              std::string::npos);
}

// The layer on its own: what TAudioDev relies on, seen through a plain notification function.
class LayerTest : public PortAudioCaptureTest {
  protected:
    static constexpr std::uint32_t kLength = capture::kBufferSize;

    // No two neighbouring buffers alike, so that order and loss show.
    static std::vector<std::uint8_t> Pattern() {
        std::vector<std::uint8_t> samples(5000);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        return samples;
    }

    LayerTest() : PortAudioCaptureTest(Pattern(), AlsaFileDevice::Mode::Repeating) {
        for (auto& buffer : buffers) {
            buffer.data.assign(kLength, 0);
            buffer.header.data = buffer.data.data();
            buffer.header.bufferLength = kLength;
        }
    }
    wavein::Result Open() {
        return driver.Open(wavein::kDefaultDevice, format,
                           [this](wavein::Message message, wavein::Header* header) {
                               std::lock_guard lock(mutex);
                               messages.push_back(message);
                               if (header != nullptr)
                                   completed.push_back({header, header->bytesRecorded});
                           });
    }
    std::size_t Completed() {
        std::lock_guard lock(mutex);
        return completed.size();
    }

    struct Buffer {
        wavein::Header header;
        std::vector<std::uint8_t> data;
    };
    wavein::Format format{.formatTag = 1,
                          .channels = 1,
                          .samplesPerSec = capture::kSampleRate,
                          .avgBytesPerSec = capture::kSampleRate,
                          .blockAlign = 1,
                          .bitsPerSample = 8};
    PortAudioWaveIn driver;
    std::array<Buffer, 3> buffers;
    std::mutex mutex;
    std::vector<wavein::Message> messages;
    std::vector<std::pair<wavein::Header*, std::uint32_t>> completed;
};

TEST_F(LayerTest, QueuedBuffersCompleteFullInOrderAndTheFileSamplesArriveUnchanged) {
    EXPECT_EQ(driver.QueryFormat(wavein::kDefaultDevice, format), wavein::kNoError);
    ASSERT_EQ(Open(), wavein::kNoError);
    for (auto& buffer : buffers) {
        ASSERT_EQ(driver.PrepareHeader(buffer.header), wavein::kNoError);
        ASSERT_EQ(driver.AddBuffer(buffer.header), wavein::kNoError);
    }
    ASSERT_EQ(driver.Start(), wavein::kNoError);
    ASSERT_TRUE(Eventually([&] { return Completed() == 3; }, kPatience));
    // With nothing queued the samples that go on arriving are dropped and counted.
    EXPECT_TRUE(Eventually([&] { return driver.DroppedSamples() > 0; }, kPatience));
    EXPECT_EQ(driver.Reset(), wavein::kNoError);
    EXPECT_EQ(driver.Close(), wavein::kNoError);

    std::lock_guard lock(mutex);
    ASSERT_EQ(completed.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(completed[i].first, &buffers[i].header);
        EXPECT_EQ(completed[i].second, kLength);
        EXPECT_TRUE(buffers[i].header.flags & wavein::kHeaderDone);
    }
    // The three buffers hold the file's first samples, unchanged and in order.
    const auto samples = Pattern();
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::equal(buffers[i].data.begin(), buffers[i].data.end(),
                               samples.begin() + i * kLength))
            << "buffer " << i;
    }
    EXPECT_EQ(messages.front(), wavein::Message::Open);
    EXPECT_EQ(messages.back(), wavein::Message::Close);
}

// The layer names the devices that can record; a device chosen by its id records as the default
// does.
TEST_F(LayerTest, ListsTheRecordingDevicesAndRecordsFromOneChosenByItsId) {
    const std::vector<wavein::DeviceInfo> devices = driver.InputDevices();
    const auto chosen =
        std::find_if(devices.begin(), devices.end(),
                     [](const wavein::DeviceInfo& device) { return device.name == "default"; });
    ASSERT_NE(chosen, devices.end()) << devices.size() << " devices, none named default";
    for (const wavein::DeviceInfo& device : devices)
        EXPECT_NE(device.id, wavein::kDefaultDevice) << device.name;

    EXPECT_EQ(driver.QueryFormat(chosen->id, format), wavein::kNoError);
    ASSERT_EQ(driver.Open(chosen->id, format,
                          [this](wavein::Message, wavein::Header* header) {
                              std::lock_guard lock(mutex);
                              if (header != nullptr)
                                  completed.push_back({header, header->bytesRecorded});
                          }),
              wavein::kNoError);
    ASSERT_EQ(driver.PrepareHeader(buffers[0].header), wavein::kNoError);
    ASSERT_EQ(driver.AddBuffer(buffers[0].header), wavein::kNoError);
    ASSERT_EQ(driver.Start(), wavein::kNoError);
    ASSERT_TRUE(Eventually([&] { return Completed() == 1; }, kPatience));
    EXPECT_EQ(driver.Reset(), wavein::kNoError);
    EXPECT_EQ(driver.Close(), wavein::kNoError);
    const auto samples = Pattern();
    EXPECT_TRUE(std::equal(buffers[0].data.begin(), buffers[0].data.end(), samples.begin()));
    // An id past the layer's devices is refused.
    EXPECT_EQ(driver.QueryFormat(devices.back().id + 1000, format), wavein::kBadDeviceId);
}

TEST_F(LayerTest, ResetReturnsEveryQueuedBufferAndCloseFollowsWithItsNotification) {
    ASSERT_EQ(Open(), wavein::kNoError);
    for (auto& buffer : buffers) {
        ASSERT_EQ(driver.PrepareHeader(buffer.header), wavein::kNoError);
        ASSERT_EQ(driver.AddBuffer(buffer.header), wavein::kNoError);
    }
    // Not started: nothing is recorded, and the reset hands all three back, empty.
    EXPECT_EQ(driver.Reset(), wavein::kNoError);
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(completed.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(completed[i].first, &buffers[i].header);
            EXPECT_EQ(completed[i].second, 0u);
        }
    }
    EXPECT_EQ(driver.UnprepareHeader(buffers[0].header), wavein::kNoError);
    EXPECT_EQ(driver.AddBuffer(buffers[0].header), wavein::kUnprepared);
    EXPECT_EQ(driver.Close(), wavein::kNoError);
    EXPECT_EQ(driver.Close(), wavein::kInvalidHandle);
    std::lock_guard lock(mutex);
    EXPECT_EQ(messages, (std::vector<wavein::Message>{wavein::Message::Open, wavein::Message::Data,
                                                      wavein::Message::Data, wavein::Message::Data,
                                                      wavein::Message::Close}));
}

TEST_F(LayerTest, RefusesWhatItCannotDeliverWithTextsOfItsOwn) {
    auto stereo = format;
    stereo.channels = 2;
    EXPECT_EQ(driver.QueryFormat(wavein::kDefaultDevice, stereo), wavein::kBadFormat);
    EXPECT_EQ(driver.QueryFormat(4000, format), wavein::kBadDeviceId);
    EXPECT_EQ(driver.Start(), wavein::kInvalidHandle);
    ASSERT_EQ(Open(), wavein::kNoError);
    EXPECT_EQ(Open(), wavein::kAllocated);
    EXPECT_EQ(driver.ErrorText(wavein::kAllocated), "The recording device is already open.");
    EXPECT_EQ(driver.Close(), wavein::kNoError);
}

// A device given up leaves a PortAudio call hanging for good, so each of these runs in a process
// of its own (a death test's child).
// Long enough for PortAudio to start under the sanitizers, which slow it down several times.
constexpr auto kBound = 3s;
const std::string kGivenUpText =
    " does not respond. Check that the sound system is running, then start again.";

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const auto& text : texts) all += "[" + text + "]";
    return all;
}

class NullSink final : public SampleSink {
  public:
    void SetSampleRate(std::int32_t) override {}
    void ProcessBuffer(SampleBuffer) override {}
};

void OpenThatHangs() {
    ChildChecks checks;
    AlsaFileDevice device({}, AlsaFileDevice::Mode::Stalled);
    device.UseForThisProcess();
    PortAudioWaveIn driver(kBound);
    RecordingErrors errors;
    NullSink sink;
    TAudioDev dev(driver, errors, sink);
    for (int start = 0; start < 2; ++start) {
        dev.devOpen(TAudioDev::kInput);
        checks.Expect(dev.devClosed() == 1, "no device is open");
        // One box per Start, naming the device (PortAudio never said its name: the default one).
        const std::vector<std::string> expected(
            static_cast<std::size_t>(start + 1),
            "QUERY DEVICE: The default recording device" + kGivenUpText);
        checks.Expect(errors.Texts() == expected, "one box per Start: " + Joined(errors.Texts()));
    }
    checks.End();
}

void ReadThatHangs() {
    ChildChecks checks;
    AlsaFileDevice device(Transmission(), AlsaFileDevice::Mode::PacedThenStalled);
    device.UseForThisProcess();
    SharedView view;
    NullLevelMeter meter;
    DecoderOptions options;
    LogFile log;
    const Timestamper clock = FixedClock();
    ViewAndLog viewAndLog(view, log, clock);
    Decoder decoder(view, meter, options, viewAndLog, clock);
    PortAudioWaveIn driver(kBound);
    RecordingErrors errors;
    TAudioDev dev(driver, errors, decoder);
    // The second run opens afresh and stalls at once: the layer starts over after a given-up read.
    for (int run = 0; run < 2; ++run) {
        decoder.ResetForRun();
        dev.devOpen(TAudioDev::kInput);
        dev.waveInBegin();
        checks.Expect(dev.devState() == TAudioDev::kRecording,
                      "recording in run " + std::to_string(run));
        if (run == 0) {
            checks.Expect(view.WaitForLine("Data: " + kPage.text, 1), "the page before the stall");
            std::this_thread::sleep_for(1500ms);  // the rest of the samples, then the stall
        }
        dev.devClose();
        checks.Expect(dev.devClosed() == 1 && dev.devState() == TAudioDev::kIdle,
                      "idle after the stop");
        // The fresh stream of the second run may or may not be inside a read when it is stopped:
        // at most one box per Stop, each naming the device.
        const auto texts = errors.Texts();
        const bool named = std::all_of(texts.begin(), texts.end(), [](const std::string& text) {
            return text == "The recording device \"default\"" + kGivenUpText;
        });
        checks.Expect(
            named && texts.size() >= 1 && texts.size() <= static_cast<std::size_t>(run + 1),
            "at most one box per stop: " + Joined(texts));
    }
    checks.End();
}

TEST(PortAudioStall, ADeviceThatHangsInItsOpenIsGivenUpWithOneBoxPerStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OpenThatHangs(), ::testing::ExitedWithCode(0), "");
}

TEST(PortAudioStall, ADeviceThatStopsDeliveringIsGivenUpAtStopAndOpensAfresh) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReadThatHangs(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
