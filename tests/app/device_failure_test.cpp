// A sound card that fails or stops answering: the window ends the Start or the Stop, is idle
// again with its lamp off, and says why in one box per failure. With the scripted driver, and
// with the real PortAudio layer over ALSA's file device when it hangs.
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "sources/portaudio_wavein.h"
#include "tests/app/app_fixture.h"
#include "tests/support/alsa_file_device.h"
#include "tests/support/child_checks.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (QMessageBox* box : ErrorBoxes()) texts.push_back(box->text().toStdString());
    return texts;
}

TEST_F(MainWindowTest, AStartWhoseDeviceFailsEndsIdleWithItsBoxes) {
    const std::string notResponding = driver.ErrorText(wavein::kNotResponding);
    struct Case {
        FakeWaveIn::Call call;
        wavein::Result code;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        // A device that does not answer the query is not opened at all: one box.
        {FakeWaveIn::Call::QueryFormat, wavein::kNotResponding, {"QUERY DEVICE: " + notResponding}},
        {FakeWaveIn::Call::Open, wavein::kNoDriver, {driver.ErrorText(wavein::kNoDriver)}},
        {FakeWaveIn::Call::Open, wavein::kAllocated, {driver.ErrorText(wavein::kAllocated)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boxes.front());
        driver.Fail(c.call, c.code);
        Press();
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(Caption(), "&Start");
        EXPECT_FALSE(LampLit());
        EXPECT_FALSE(main.runActive());
        EXPECT_EQ(main.devClosed(), 1);
        CloseErrorBoxes();
        driver.Fail(c.call, wavein::kNoError);
    }
    // The next Start records as usual.
    Press();
    EXPECT_TRUE(driver.IsStarted());
    EXPECT_EQ(Caption(), "&Stop");
    Press();
}

TEST_F(MainWindowTest, NoSoundCardGivesOneBoxAndKeepsTheLog) {
    // No device: the format query and the open both fail, for the one cause.
    { std::ofstream("pelorand.log", std::ios::binary) << "the last run's page\r\n"; }
    driver.Fail(FakeWaveIn::Call::QueryFormat, wavein::kBadDeviceId);
    driver.Fail(FakeWaveIn::Call::Open, wavein::kBadDeviceId);
    Press();
    ASSERT_TRUE(QTest::qWaitFor([] { return !ErrorBoxes().empty(); }));
    QTest::qWait(50);  // a second box would be queued by now
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"QUERY DEVICE: " + driver.ErrorText(wavein::kBadDeviceId)});
    CloseErrorBoxes();
    EXPECT_EQ(ReadFile("pelorand.log"), "the last run's page\r\n");
    EXPECT_EQ(Caption(), "&Start");
    EXPECT_FALSE(LampLit());
    EXPECT_FALSE(main.runActive());
    EXPECT_TRUE(Control<QAction>("SoundCard1")->isEnabled());
    // The next Start may tell the same cause again.
    Press();
    ASSERT_TRUE(QTest::qWaitFor([] { return !ErrorBoxes().empty(); }));
    CloseErrorBoxes();
}

TEST_F(MainWindowTest, AStopWhoseDeviceDoesNotAnswerEndsIdleWithOneBox) {
    Press();
    ASSERT_TRUE(driver.IsStarted());
    driver.Fail(FakeWaveIn::Call::Reset, wavein::kNotResponding);
    Press();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{driver.ErrorText(wavein::kNotResponding)});
    EXPECT_EQ(Caption(), "&Start");
    EXPECT_FALSE(LampLit());
    EXPECT_FALSE(main.runActive());
    EXPECT_EQ(main.devClosed(), 1);
    CloseErrorBoxes();
}

// The real layer leaves a hanging PortAudio call behind for good, so each of these runs in a
// process of its own (a death test's child).
// Long enough for PortAudio to start under the sanitizers, which slow it down several times.
constexpr auto kBound = 3s;
const std::string kGivenUp =
    " does not respond. Check that the sound system is running, then start again.";

class WindowOnRealDevice : public ChildChecks {
  public:
    explicit WindowOnRealDevice(const std::vector<std::uint8_t>& samples, AlsaFileDevice::Mode mode)
        : device(samples, mode) {
        device.UseForThisProcess();
    }
    QString Caption() { return main.findChild<QPushButton*>("onOff")->text(); }
    void Press() { main.findChild<QPushButton*>("onOff")->click(); }
    std::string Boxes() {
        std::string all;
        for (const auto& text : BoxTexts()) all += "[" + text + "]";
        return all;
    }
    bool Idle() {
        return Caption() == "&Start" && !main.runActive() &&
               main.findChild<QWidget*>("Image1")->isHidden();
    }

    WorkingDirectory directory;
    AlsaFileDevice device;
    PortAudioWaveIn driver{kBound};
    Tdebugpanel debugpanel;
    TMain main{debugpanel, driver, FixedClock()};
};

void StartOnAHangingOpen() {
    WindowOnRealDevice window({}, AlsaFileDevice::Mode::Stalled);
    window.Press();
    window.Expect(window.Idle(), "idle after the Start");
    window.Expect(window.Boxes() == "[QUERY DEVICE: The default recording device" + kGivenUp + "]",
                  "one box: " + window.Boxes());
    window.main.close();
    window.End();
}

void StopAndCloseOnAHangingRead() {
    const pocsag::Page page{
        .ric = 1234567, .coding = pocsag::Coding::Alphanumeric, .text = "Before the stall"};
    WindowOnRealDevice window(
        pocsag::TransmitU8({page}, {.leadSamples = 6000, .tailSamples = 3000}),
        AlsaFileDevice::Mode::PacedThenStalled);
    window.Press();
    window.Expect(window.Caption() == "&Stop", "recording");
    const auto pageShown = [&window] {
        const auto lines = MemoLines(window.main);
        return std::find(lines.begin(), lines.end(), "Data: Before the stall") != lines.end();
    };
    window.Expect(QTest::qWaitFor(pageShown, 30000), "the page before the stall");
    QTest::qWait(1500);  // the rest of the samples, then the stall
    window.Press();
    window.Expect(window.Idle(), "idle after the Stop");
    window.Expect(window.Boxes() == "[The recording device \"default\"" + kGivenUp + "]",
                  "one box: " + window.Boxes());
    window.Expect(
        ReadFile("pelorand.log") == "Alphanummeric  RIC=1234567  Data: Before the stall\r\n",
        "the page is in the log");
    CloseErrorBoxes();
    // A second run stalls at once; closing the window stops it within the bound too.
    window.Press();
    window.main.close();
    window.Expect(!window.main.runActive(), "no run after the close");
    window.End();
}

TEST(WindowOnAHangingDevice, StartEndsIdleWithOneBox) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartOnAHangingOpen(), ::testing::ExitedWithCode(0), "");
}

TEST(WindowOnAHangingDevice, StopAndCloseEndWithinTheBound) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StopAndCloseOnAHangingRead(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace apptest
