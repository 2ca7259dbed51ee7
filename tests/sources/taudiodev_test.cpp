// The capture device object over the scripted fake driver: states, buffer supply, ring index,
// Stop in every phase, failure boxes and decoding failures, all without a sound card.
#include "sources/taudiodev.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "common/capture_format.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_wavein.h"
#include "tests/support/recording_errors.h"
#include "tests/support/recording_sink.h"

namespace {

using Call = FakeWaveIn::Call;
using namespace std::chrono_literals;

constexpr auto kPatience = 10s;

std::vector<std::uint8_t> Ramp(std::size_t length, std::uint8_t first) {
    std::vector<std::uint8_t> samples(length);
    std::iota(samples.begin(), samples.end(), first);
    return samples;
}

constexpr auto kBufferSize = static_cast<std::size_t>(capture::kBufferSize);

class TAudioDevTest : public ::testing::Test {
  protected:
    void Start() {
        dev.devOpen(TAudioDev::kInput);
        dev.waveInBegin();
    }

    std::pair<std::uint8_t, std::uint8_t> State() const {
        return {dev.devClosed(), dev.devState()};
    }

    FakeWaveIn driver;
    RecordingErrors errors;
    RecordingSink sink;
    const std::vector<std::vector<std::uint8_t>>& decoded = sink.blocks;
    TAudioDev dev{driver, errors, sink};
};

const std::pair<std::uint8_t, std::uint8_t> kClosed{1, TAudioDev::kIdle};
const std::pair<std::uint8_t, std::uint8_t> kOpen{0, TAudioDev::kIdle};
const std::pair<std::uint8_t, std::uint8_t> kRecording{0, TAudioDev::kRecording};
const std::pair<std::uint8_t, std::uint8_t> kStopping{0, TAudioDev::kStopping};

TEST_F(TAudioDevTest, ConstructorValuesAreTheCaptureFormat) {
    EXPECT_EQ(dev.devClosed(), 1);
    EXPECT_EQ(dev.devDirection(), 2);
    EXPECT_EQ(dev.devState(), 3);
    EXPECT_EQ(dev.format(), (SampleFormat{11025, 1, SampleEncoding::UnsignedPcm8}));
    EXPECT_EQ(dev.sampleRate(), 11025);
    EXPECT_EQ(dev.bufferSize(), 1102);
    EXPECT_EQ(dev.ringIndex(), 0);
    EXPECT_FALSE(dev.waveFormat().has_value());
    EXPECT_TRUE(sink.rates.empty());
    EXPECT_EQ(driver.Calls(Call::QueryFormat), 0);
}

// Every run tells the sink the capture rate before its first buffer, whether the open works or
// not (an earlier file run may have left the sink at another rate); the output direction does not.
TEST_F(TAudioDevTest, EachOpenReportsTheCaptureRateBeforeTheFirstBuffer) {
    Start();
    ASSERT_TRUE(driver.CompleteFilled(128));
    dev.devClose();
    Start();
    ASSERT_TRUE(driver.CompleteFilled(128));
    dev.devClose();
    EXPECT_EQ(sink.rates, (std::vector<std::int32_t>{11025, 11025}));
    EXPECT_EQ(sink.order, "rbrb");

    driver.Fail(Call::Open, wavein::kBadFormat);
    dev.devOpen(TAudioDev::kInput);
    dev.devOpen(1);
    EXPECT_EQ(sink.order, "rbrbr");
    EXPECT_EQ(State(), kClosed);
}

TEST_F(TAudioDevTest, InitializeBuildsThePcmFormatAndQueriesTheDefaultDevice) {
    dev.Initialize();
    ASSERT_TRUE(dev.waveFormat().has_value());
    const wavein::Format& format = *dev.waveFormat();
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.samplesPerSec, 11025u);
    EXPECT_EQ(format.blockAlign, 1);
    EXPECT_EQ(format.avgBytesPerSec, 11025u);
    EXPECT_EQ(format.bitsPerSample, 8);
    ASSERT_TRUE(driver.QueriedFormat().has_value());
    EXPECT_EQ(driver.QueriedFormat()->samplesPerSec, 11025u);
    EXPECT_EQ(driver.Calls(Call::Open), 0);
    EXPECT_TRUE(errors.Texts().empty());

    dev.devOpen(TAudioDev::kInput);
    EXPECT_EQ(driver.OpenedDevice(), wavein::kDefaultDevice);
    EXPECT_EQ(driver.OpenedFormat()->avgBytesPerSec, 11025u);
}

TEST_F(TAudioDevTest, StateTableClosedOpenRecordingStoppingClosed) {
    EXPECT_EQ(State(), kClosed);
    dev.devOpen(TAudioDev::kInput);
    EXPECT_EQ(State(), kOpen);
    dev.waveInBegin();
    EXPECT_EQ(State(), kRecording);
    // A close that fails leaves the object in Stopping: only the close notification closes it.
    driver.Fail(Call::Close, wavein::kError);
    dev.devClose();
    EXPECT_EQ(State(), kStopping);
    EXPECT_TRUE(driver.IsOpen());
    driver.Fail(Call::Close, wavein::kNoError);
    dev.devClose();
    EXPECT_EQ(State(), kClosed);
    EXPECT_FALSE(driver.IsOpen());
    EXPECT_EQ(driver.Calls(Call::Reset), 1);  // the second close found the object already stopping

    // Open and closed again without recording: no reset, straight to Closed.
    dev.devOpen(TAudioDev::kInput);
    EXPECT_EQ(State(), kOpen);
    dev.devClose();
    EXPECT_EQ(State(), kClosed);
    EXPECT_EQ(driver.Calls(Call::Reset), 1);
    EXPECT_EQ(driver.Calls(Call::Open), 2);
}

TEST_F(TAudioDevTest, ThreeBuffersQueuedAndEachCompletedOneDecodedOnceAtFullLength) {
    Start();
    EXPECT_EQ(driver.QueuedAtStart(), 3u);  // queued first, then started
    EXPECT_EQ(driver.Queued(), 3u);
    EXPECT_EQ(driver.Calls(Call::AddBuffer), 3);
    EXPECT_TRUE(driver.IsStarted());
    for (const auto* header : driver.QueuedHeaders()) EXPECT_EQ(header->bufferLength, kBufferSize);

    // Buffers that the device filled only partly still go to the decoder whole.
    const std::vector<std::size_t> recorded = {kBufferSize, 600, 1, kBufferSize, 0};
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        ASSERT_TRUE(driver.Complete(Ramp(recorded[i], static_cast<std::uint8_t>(10 * i))));
        EXPECT_EQ(driver.Queued(), 3u);
    }
    ASSERT_EQ(decoded.size(), recorded.size());
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_EQ(decoded[i].size(), kBufferSize);
        const auto expected = Ramp(recorded[i], static_cast<std::uint8_t>(10 * i));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), decoded[i].begin()))
            << "buffer " << i;
    }
    EXPECT_EQ(driver.Calls(Call::UnprepareHeader), 5);
    EXPECT_EQ(driver.Calls(Call::AddBuffer), 8);
    EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(TAudioDevTest, RingIndexWrapsAfterTheTenthBufferAndCarriesIntoTheNextRun) {
    Start();
    EXPECT_EQ(dev.ringIndex(), 3);
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(driver.CompleteFilled(128));
    EXPECT_EQ(driver.Calls(Call::AddBuffer), 10);
    EXPECT_EQ(dev.ringIndex(), 0);
    EXPECT_EQ(dev.headerRing()[9], driver.QueuedHeaders().back());

    // The eleventh header goes into slot 0.
    ASSERT_TRUE(driver.CompleteFilled(128));
    EXPECT_EQ(dev.headerRing()[0], driver.QueuedHeaders().back());
    EXPECT_EQ(dev.ringIndex(), 1);

    dev.devClose();
    EXPECT_EQ(dev.ringIndex(), 1);
    Start();
    EXPECT_EQ(dev.ringIndex(), 4);
    EXPECT_EQ(dev.headerRing()[1], driver.QueuedHeaders().front());
    EXPECT_EQ(dev.headerRing()[3], driver.QueuedHeaders().back());
}

TEST_F(TAudioDevTest, StopWhileRecordingIgnoresTheReturnedBuffersAndAllowsTheNextStart) {
    Start();
    ASSERT_TRUE(driver.CompleteFilled(200));
    ASSERT_EQ(decoded.size(), 1u);
    const int added = driver.Calls(Call::AddBuffer);
    const int unprepared = driver.Calls(Call::UnprepareHeader);

    dev.devClose();
    EXPECT_EQ(driver.Calls(Call::Reset), 1);
    EXPECT_EQ(driver.Calls(Call::Close), 1);
    EXPECT_EQ(decoded.size(), 1u);                    // the three returned buffers are not decoded,
    EXPECT_EQ(driver.Calls(Call::AddBuffer), added);  // not replaced,
    EXPECT_EQ(driver.Calls(Call::UnprepareHeader), unprepared);  // and not given back
    EXPECT_EQ(State(), kClosed);

    Start();
    EXPECT_EQ(State(), kRecording);
    EXPECT_EQ(driver.Queued(), 3u);
    ASSERT_TRUE(driver.CompleteFilled(90));
    EXPECT_EQ(decoded.size(), 2u);
    EXPECT_TRUE(errors.Texts().empty());
}

// A Stop ends the input of a run that recorded, after its last decoded buffer, so that a decoder
// can show the page still open; a device that never recorded has no input to end.
TEST_F(TAudioDevTest, StopEndsTheInputOfARecordingRunOnly) {
    struct Case {
        const char* name;
        std::function<void(TAudioDev&, FakeWaveIn&)> run;
        int ends;
        std::size_t blocksAtEnd;
    };
    const Case cases[] = {
        {"two buffers recorded",
         [](TAudioDev& d, FakeWaveIn& w) {
             d.devOpen(TAudioDev::kInput);
             d.waveInBegin();
             ASSERT_TRUE(w.CompleteFilled(100));
             ASSERT_TRUE(w.CompleteFilled(101));
         },
         1, 2},
        {"recording, no buffer yet",
         [](TAudioDev& d, FakeWaveIn&) {
             d.devOpen(TAudioDev::kInput);
             d.waveInBegin();
         },
         1, 0},
        {"opened, never started", [](TAudioDev& d, FakeWaveIn&) { d.devOpen(TAudioDev::kInput); },
         0, 0},
        {"open failed",
         [](TAudioDev& d, FakeWaveIn& w) {
             w.Fail(Call::Open, wavein::kBadFormat);
             d.devOpen(TAudioDev::kInput);
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWaveIn fake;
        RecordingErrors boxes;
        RecordingSink ends;
        TAudioDev device(fake, boxes, ends);
        c.run(device, fake);
        device.devClose();
        device.devClose();  // a second Stop finds nothing open
        EXPECT_EQ(ends.ends, c.ends);
        EXPECT_EQ(ends.blocksAtEnd, c.blocksAtEnd);
        EXPECT_EQ(ends.blocks.size(), c.blocksAtEnd);
    }
}

// A failure of the sink at the end of the input is shown like one in a buffer, and the close goes
// on.
TEST_F(TAudioDevTest, AFailureAtTheEndOfTheInputIsShownAndTheDeviceStillCloses) {
    class ThrowingEnd final : public SampleSink {
      public:
        void SetSampleRate(std::int32_t) override {}
        void ProcessBuffer(SampleBuffer) override {}
        void EndOfInput() override { throw std::runtime_error("log is gone"); }
    } throwing;
    TAudioDev device(driver, errors, throwing);
    device.devOpen(TAudioDev::kInput);
    device.waveInBegin();
    device.devClose();
    EXPECT_EQ(errors.Texts(), std::vector<std::string>{"DECODING: log is gone"});
    EXPECT_EQ(device.devClosed(), 1);
}

TEST_F(TAudioDevTest, StopWaitsForTheBufferBeingDecodedAndDoesNotReplaceIt) {
    std::mutex mutex;
    std::condition_variable changed;
    bool decoding = false;
    bool release = false;
    std::vector<std::string> events;
    auto note = [&](const char* event) {
        std::lock_guard lock(mutex);
        events.emplace_back(event);
        changed.notify_all();
    };
    sink.duringBlock = [&](SampleBuffer) {
        note("decoding begins");
        std::unique_lock lock(mutex);
        decoding = true;
        changed.notify_all();
        changed.wait_for(lock, kPatience, [&] { return release; });
        events.emplace_back("decoding ends");
    };
    Start();

    std::thread notification([&] { driver.CompleteFilled(50); });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, kPatience, [&] { return decoding; }));
    }
    std::thread stop([&] {
        dev.devClose();
        note("stop returns");
    });
    const bool stopping = Eventually([&] { return dev.devState() == TAudioDev::kStopping; });
    const bool resetCalled = Eventually([&] { return driver.Calls(Call::Reset) == 1; });
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    notification.join();
    stop.join();

    EXPECT_TRUE(stopping);
    EXPECT_TRUE(resetCalled);
    EXPECT_EQ(events,
              (std::vector<std::string>{"decoding begins", "decoding ends", "stop returns"}));
    EXPECT_EQ(driver.Calls(Call::UnprepareHeader), 1);  // given back,
    EXPECT_EQ(driver.Calls(Call::AddBuffer), 3);        // not replaced
    EXPECT_EQ(State(), kClosed);
}

TEST_F(TAudioDevTest, FailedOpenShowsBothBoxesQueuesNothingAndStopLeavesTheDeviceAlone) {
    driver.Fail(Call::QueryFormat, wavein::kBadFormat);
    driver.Fail(Call::Open, wavein::kBadFormat);
    Start();
    const std::string badFormat = wavein::WaveIn::DefaultErrorText(wavein::kBadFormat);
    const std::string notOpen = wavein::WaveIn::DefaultErrorText(wavein::kInvalidHandle);
    EXPECT_EQ(errors.Texts(),
              (std::vector<std::string>{"QUERY DEVICE: " + badFormat, badFormat, notOpen}));
    EXPECT_EQ(State(), kClosed);
    EXPECT_EQ(driver.Calls(Call::PrepareHeader), 0);
    EXPECT_EQ(driver.Calls(Call::AddBuffer), 0);
    EXPECT_EQ(driver.Calls(Call::Start), 1);
    EXPECT_EQ(dev.ringIndex(), 0);

    dev.devClose();
    EXPECT_EQ(driver.Calls(Call::Reset), 0);
    EXPECT_EQ(driver.Calls(Call::Close), 0);
    EXPECT_EQ(errors.Texts().size(), 3u);
}

TEST_F(TAudioDevTest, AFailedQueryAloneStillOpens) {
    driver.Fail(Call::QueryFormat, wavein::kBadFormat);
    Start();
    EXPECT_EQ(errors.Texts().size(), 1u);
    EXPECT_EQ(State(), kRecording);
    EXPECT_EQ(driver.Queued(), 3u);
}

TEST_F(TAudioDevTest, BoxTextsKeepTo256CharactersWithTheTerminatingZero) {
    const wavein::Result code = 77;
    driver.SetErrorText(code, std::string(400, 'x'));
    driver.Fail(Call::QueryFormat, code);
    driver.Fail(Call::Open, code);
    dev.devOpen(TAudioDev::kInput);
    const auto texts = errors.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "QUERY DEVICE: " + std::string(241, 'x'));
    EXPECT_EQ(texts[1], std::string(255, 'x'));
}

// A failing call while starting: its box, and what goes on regardless.
TEST_F(TAudioDevTest, FailuresWhileStartingAreShownAndTheRestGoesOn) {
    struct Case {
        Call call;
        std::size_t queued;
        std::uint8_t state;
        int boxes;
    };
    const Case cases[] = {
        {Call::PrepareHeader, 0, TAudioDev::kRecording,
         3},  // nothing queued, the start itself works
        {Call::AddBuffer, 0, TAudioDev::kRecording, 3},
        {Call::Start, 3, TAudioDev::kIdle, 1},  // the queued buffers stay queued
    };
    for (const Case& c : cases) {
        FakeWaveIn fake;
        RecordingErrors boxes;
        RecordingSink decoder;
        TAudioDev device(fake, boxes, decoder);
        fake.Fail(c.call, 40);
        device.devOpen(TAudioDev::kInput);
        device.waveInBegin();
        SCOPED_TRACE(static_cast<int>(c.call));
        EXPECT_EQ(fake.Queued(), c.queued);
        EXPECT_EQ(device.devState(), c.state);
        EXPECT_EQ(device.ringIndex(), 3);  // advances whether or not the buffer was queued
        const auto texts = boxes.Texts();
        EXPECT_EQ(static_cast<int>(texts.size()), c.boxes);
        for (const auto& text : texts) EXPECT_EQ(text, wavein::WaveIn::DefaultErrorText(40));
        device.devClose();
        EXPECT_EQ(device.devClosed(), 1);
    }
}

TEST_F(TAudioDevTest, FailuresWhileStopping) {
    struct Case {
        Call call;
        std::pair<std::uint8_t, std::uint8_t> after;
        int closeCalls;
    };
    const Case cases[] = {
        {Call::Reset, kClosed, 1},    // the close is attempted all the same
        {Call::Close, kStopping, 1},  // no close notification: the object stays as it was
    };
    for (const Case& c : cases) {
        FakeWaveIn fake;
        RecordingErrors boxes;
        RecordingSink decoder;
        TAudioDev device(fake, boxes, decoder);
        device.devOpen(TAudioDev::kInput);
        device.waveInBegin();
        fake.Fail(c.call, 41);
        device.devClose();
        SCOPED_TRACE(static_cast<int>(c.call));
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{wavein::WaveIn::DefaultErrorText(41)});
        EXPECT_EQ(std::make_pair(device.devClosed(), device.devState()), c.after);
        EXPECT_EQ(fake.Calls(Call::Close), c.closeCalls);
        fake.Fail(c.call, wavein::kNoError);
        device.devClose();
        EXPECT_EQ(device.devClosed(), 1);
    }
}

TEST_F(TAudioDevTest, AFailedReplacementOnTheNotificationThreadIsShownAndRecordingGoesOn) {
    Start();
    driver.Fail(Call::AddBuffer, wavein::kNoMemory);
    ASSERT_TRUE(driver.CompleteFilled(1));
    EXPECT_EQ(driver.Queued(), 2u);
    EXPECT_EQ(dev.ringIndex(), 4);
    EXPECT_EQ(errors.Texts(),
              std::vector<std::string>{wavein::WaveIn::DefaultErrorText(wavein::kNoMemory)});
    driver.Fail(Call::AddBuffer, wavein::kNoError);
    ASSERT_TRUE(driver.CompleteFilled(2));
    EXPECT_EQ(driver.Queued(), 2u);
    EXPECT_EQ(decoded.size(), 2u);
}

TEST_F(TAudioDevTest, ADecodingFailureIsReportedOnceAndTheBufferStillReplaced) {
    int calls = 0;
    sink.duringBlock = [&](SampleBuffer) {
        ++calls;
        if (calls <= 2) throw std::runtime_error("view is gone");
    };
    Start();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(driver.CompleteFilled(128));
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(errors.Texts(), std::vector<std::string>{"DECODING: view is gone"});
    EXPECT_EQ(driver.Calls(Call::UnprepareHeader), 4);
    EXPECT_EQ(driver.Queued(), 3u);
    EXPECT_EQ(State(), kRecording);

    // A new run reports its own first failure.
    dev.devClose();
    calls = 0;
    sink.duringBlock = [&](SampleBuffer) { throw 42; };
    Start();
    ASSERT_TRUE(driver.CompleteFilled(128));
    EXPECT_EQ(errors.Texts().back(), "DECODING: unknown failure");
    EXPECT_EQ(errors.Texts().size(), 2u);
}

TEST_F(TAudioDevTest, BuffersAreReusedOver100000Buffers) {
    std::size_t total = 0;
    sink.keepBlocks = false;
    sink.duringBlock = [&](SampleBuffer buffer) { total += buffer.length; };
    Start();
    const std::vector<std::uint8_t> samples(kBufferSize, 140);
    for (int i = 0; i < 100000; ++i) ASSERT_TRUE(driver.Complete(samples));
    EXPECT_EQ(total, 100000u * kBufferSize);
    EXPECT_LE(driver.DistinctHeaders(), static_cast<std::size_t>(TAudioDev::kRingSlots));
    EXPECT_LE(driver.DistinctDataBlocks(), static_cast<std::size_t>(TAudioDev::kRingSlots));
    dev.devClose();
    Start();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(driver.Complete(samples));
    EXPECT_LE(driver.DistinctHeaders(), static_cast<std::size_t>(TAudioDev::kRingSlots));
}

TEST_F(TAudioDevTest, OutputDirectionOpensNothing) {
    dev.devOpen(1);
    EXPECT_TRUE(dev.waveFormat().has_value());
    EXPECT_EQ(driver.Calls(Call::Open), 0);
    EXPECT_EQ(State(), kClosed);
}

}  // namespace
