// Input > Radio in the window: the dialog keeps what can be used and says what cannot; an IQ file
// made by our own encoder decodes every channel, each page with its frequency; rtl_tcp from a
// test-side server on 127.0.0.1 lights its channel on the spectrum strip while it sends, and a
// server that sends faster than the run decodes has its lost samples shown in the status bar, one
// that drops its client its drop; a channel outside the band, a missing file, a server that is not
// there and a missing dongle are each one sentence. The window and pelorand-cli give the same
// lines and log from one IQ file. Without the radio chosen the window stays as it was.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "app/base/message_log.h"
#include "app/radio/band_strip.h"
#include "app/radio/radio_dialog.h"
#include "app/radio/window_radio.h"
#include "tests/app/app_fixture.h"
#include "tests/cli/cli_runner.h"
#include "tests/radio/radio_signal.h"
#include "tests/support/fake_rtl_tcp.h"

namespace apptest {
namespace {

using pocsag::Coding;
using testsupport::FakeRtlTcp;
using testsupport::kRtlTcpGreeting;

constexpr double kRate = 240000;
constexpr std::int64_t kCenter = 434000000;
constexpr std::int64_t kLow = 433925000;
constexpr std::int64_t kHigh = 434050000;
// Far beyond any run these tests make.
constexpr int kPatience = 60000;

// Two channels, each with a page of its own at its own rate and level.
std::vector<Transmission> TwoChannels() {
    return {{kLow, 0.0, 0.1, 1200, 0.1, {{1200001, Coding::Alphanumeric, "LOW CHANNEL"}}},
            {kHigh, 800.0, 0.05, 512, 0.3, {{1200002, Coding::Alphanumeric, "HIGH CHANNEL"}}}};
}

void WriteBytes(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

RadioSettings FileRadio(const QString& path) {
    RadioSettings settings;
    settings.source = RadioSettings::Source::kIqFile;
    settings.iqFile = path;
    settings.iqFormat = "cu8";
    settings.center = "434M";
    settings.sampleRate = "240k";
    settings.allChannels = false;
    settings.channels = {"433.925M Low", "434.05M High"};
    return settings;
}

RadioSettings TcpRadio(std::uint16_t port, QStringList channels = {"433.925M Low"}) {
    RadioSettings settings;
    settings.source = RadioSettings::Source::kRtlTcp;
    settings.rtlTcp = QString("127.0.0.1:%1").arg(port);
    settings.center = "434M";
    settings.sampleRate = "240k";
    settings.gain = "38.6";
    settings.ppm = 3;
    settings.allChannels = channels.isEmpty();
    settings.channels = std::move(channels);
    return settings;
}

// Reception times masked: the window's clock is fixed here, the command line's is the real one.
std::string Masked(const std::string& text) {
    static const std::regex kWhen(R"(\d{1,4}[/.-]\d{1,2}[/.-]\d{1,4}( \d{1,2}:\d{2}(:\d{2})?)?)");
    return std::regex_replace(text, kWhen, "<time>");
}

std::vector<std::string> MaskedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(Masked(line));
    return lines;
}

bool HasLineWith(const QWidget& window, const std::string& text) {
    const std::vector<std::string> lines = MemoLines(window);
    return std::any_of(lines.begin(), lines.end(), [&text](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

class RadioWindowTest : public MainWindowTest {
  protected:
    void SetUp() override {
        // The enhanced decoder at every rate, as a radio is best decoded.
        auto* enhanced = Control<QAction>("Enhanced1");
        if (!enhanced->isChecked()) enhanced->trigger();
        Control<QAction>("BaudAuto")->trigger();
    }
    WindowRadio& radio() { return main.radio(); }
    bool WaitForIdle() {
        return QTest::qWaitFor([this] { return !main.runActive(); }, kPatience);
    }
    QStringList Messages() {
        QStringList texts;
        for (const MessageLog::Message& message : main.messages().messages()) texts << message.text;
        return texts;
    }
};

TEST_F(RadioWindowTest, WithoutTheRadioTheWindowIsAsItWas) {
    auto* radioAction = Control<QAction>("Radio1");
    EXPECT_EQ(radioAction->text(), "&Radio\u2026");
    EXPECT_FALSE(radioAction->isChecked());
    EXPECT_TRUE(Control<QAction>("SoundCard1")->isChecked());
    EXPECT_TRUE(Control("SpectrumStrip")->isHidden());
    EXPECT_EQ(main.status().text(), "Sound card");
}

TEST_F(RadioWindowTest, DialogKeepsWhatCanBeUsedAndSaysWhatCannot) {
    Control<QAction>("Radio1")->trigger();
    RadioDialog* dialog = radio().dialog();
    ASSERT_NE(dialog, nullptr);
    // Cancelled, the dialog leaves the input as it was.
    EXPECT_TRUE(Control<QAction>("SoundCard1")->isChecked());
    const struct {
        const char* field;
        QString text;
        QString problem;
    } refusals[] = {
        {"RadioRtlTcp", "", "The rtl_tcp server \"\" is not HOST or HOST:PORT (127.0.0.1:1234)."},
        {"RadioRtlTcp", "host:99999",
         "The rtl_tcp server \"host:99999\" is not HOST or HOST:PORT (127.0.0.1:1234)."},
        {"RadioCenter", "466.05X",
         "The centre frequency \"466.05X\" is not a frequency such as 466.05M."},
        {"RadioSampleRate", "fast", "The sample rate \"fast\" is not a rate such as 2.4M."},
        {"RadioGain", "loud", "The gain \"loud\" is not \"auto\" or dB such as 40."},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.field);
        auto* edit = dialog->findChild<QLineEdit*>(refusal.field);
        ASSERT_NE(edit, nullptr);
        const QString kept = edit->text();
        edit->setText(refusal.text);
        dialog->accept();
        EXPECT_EQ(dialog->problem(), refusal.problem);
        EXPECT_TRUE(dialog->isVisible());
        edit->setText(kept);
    }
    dialog->findChild<QRadioButton*>("RadioListedChannels")->setChecked(true);
    auto* channels = dialog->findChild<QPlainTextEdit*>("RadioChannels");
    channels->setPlainText("466.075M Fire brigade\n466.1x");
    dialog->accept();
    EXPECT_EQ(dialog->problem(), "The channel \"466.1x\" is not a frequency such as 466.075M.");
    channels->setPlainText("");
    dialog->accept();
    EXPECT_EQ(dialog->problem(), "List the channels to decode, or choose all.");
    channels->setPlainText("466.075M Fire brigade\n\n466.2375M");
    dialog->findChild<QSpinBox*>("RadioPpm")->setValue(-12);
    dialog->accept();
    EXPECT_TRUE(dialog->problem().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([this] { return radio().dialog() == nullptr; }));

    // Chosen, shown and kept for the next session.
    EXPECT_TRUE(radio().chosen());
    EXPECT_TRUE(Control<QAction>("Radio1")->isChecked());
    EXPECT_FALSE(Control("SpectrumStrip")->isHidden());
    EXPECT_EQ(main.status().text(), "Radio: rtl_tcp 127.0.0.1:1234");
    EXPECT_EQ(radio().settings().channels, (QStringList{"466.075M Fire brigade", "466.2375M"}));
    EXPECT_EQ(radio().settings().ChannelName(466075000), "Fire brigade");
    EXPECT_EQ(radio().settings().ppm, -12);
    main.close();
    FakeWaveIn otherDriver;
    Tdebugpanel otherPanel;
    TMain next(otherPanel, otherDriver, FixedClock());
    EXPECT_TRUE(next.radio().chosen());
    EXPECT_EQ(next.radio().settings(), radio().settings());
    EXPECT_EQ(next.status().text(), "Radio: rtl_tcp 127.0.0.1:1234");

    // Another input unchooses the radio, and the strip goes.
    Control<QAction>("WaveFile1")->trigger();
    EXPECT_FALSE(radio().chosen());
    EXPECT_FALSE(Control<QAction>("Radio1")->isChecked());
    EXPECT_TRUE(Control("SpectrumStrip")->isHidden());
}

TEST_F(RadioWindowTest, AnIqFileDecodesEveryChannelWithItsFrequency) {
    WriteBytes("capture.cu8",
               iqsignal::Encode(MakeIq(kRate, kCenter, 0.003, TwoChannels()), "cu8"));
    radio().Apply(FileRadio("capture.cu8"));
    EXPECT_EQ(main.status().text(), "Radio: capture.cu8");
    Click();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Caption(), "&Start");
    EXPECT_TRUE(ErrorBoxes().empty());
    EXPECT_TRUE(HasLineWith(main, "433.925 MHz"));
    EXPECT_TRUE(HasLineWith(main, "434.050 MHz"));
    EXPECT_TRUE(HasLineWith(main, "LOW CHANNEL"));
    EXPECT_TRUE(HasLineWith(main, "HIGH CHANNEL"));
    EXPECT_EQ(main.status().pages(), 2);
    // The log has the pages too, each with its channel.
    const std::string log = ReadFile("pelorand.log");
    EXPECT_NE(log.find("433.925 MHz"), std::string::npos);
    EXPECT_NE(log.find("HIGH CHANNEL"), std::string::npos);
    // The strip shows the band of the run: both channels in their places.
    const live::Band& band = radio().strip().band();
    ASSERT_EQ(band.channelsHz, (std::vector<std::int64_t>{kLow, kHigh}));
    EXPECT_EQ(band.powerDb.size(), SpectrumStrip::kColumns);
    EXPECT_NEAR(band.channelPlaces[0], 0.5 - 75000.0 / kRate, 1e-9);
    EXPECT_NEAR(band.channelPlaces[1], 0.5 + 50000.0 / kRate, 1e-9);
    EXPECT_TRUE(main.status().text().startsWith("Radio: capture.cu8, 2 pages"))
        << main.status().text().toStdString();
}

// The window's switches reach the radio's channels as they reach its own decoder.
TEST_F(RadioWindowTest, TheCharacterSwitchHoldsForTheChannels) {
    WriteBytes("capture.cu8",
               iqsignal::Encode(MakeIq(kRate, kCenter, 0.003, TwoChannels()), "cu8"));
    radio().Apply(FileRadio("capture.cu8"));
    Control<QCheckBox>("ChkChar")->setChecked(false);
    Click();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(HasLineWith(main, "433.925 MHz"));
    EXPECT_FALSE(HasLineWith(main, "LOW CHANNEL"));
    EXPECT_FALSE(HasLineWith(main, "HIGH CHANNEL"));
}

TEST_F(RadioWindowTest, WhatCannotStartIsOneSentence) {
    WriteBytes("capture.cu8", std::vector<std::uint8_t>(4800, 128));
    RadioSettings outside = FileRadio("capture.cu8");
    outside.channels = {"434.2M"};
    RadioSettings missing = FileRadio("missing.cu8");
    const struct {
        const char* name;
        RadioSettings settings;
        const char* sentence;
    } cases[] = {
        {"outside the band", outside, "lies outside the passband"},
        {"a missing file", missing, "missing.cu8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        radio().Apply(c.settings);
        Click();
        ASSERT_TRUE(WaitForIdle());
        const std::vector<QMessageBox*> boxes = ErrorBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0]->text().toStdString().find(c.sentence), std::string::npos)
            << boxes[0]->text().toStdString();
        CloseErrorBoxes();
        EXPECT_EQ(Caption(), "&Start");
        EXPECT_FALSE(LampLit());
        EXPECT_TRUE(main.status().text().contains("check its settings under Input > Radio"))
            << main.status().text().toStdString();
    }
}

TEST_F(RadioWindowTest, ALiveSourceThatIsNotThereIsSaid) {
    int port = 0;
    {
        // A port that was free a moment ago: nothing listens there now.
        FakeRtlTcp closed;
        port = closed.port;
    }
    RadioSettings dongle = TcpRadio(0);
    dongle.source = RadioSettings::Source::kDongle;
    // No dongle is plugged into the machines the tests run on.
    dongle.dongle = "7";
    const struct {
        const char* name;
        RadioSettings settings;
        const char* sentence;
    } cases[] = {
        {"rtl_tcp", TcpRadio(static_cast<std::uint16_t>(port)), "127.0.0.1"},
        {"a dongle", dongle, "dongle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        radio().Apply(c.settings);
        Click();
        ASSERT_TRUE(WaitForIdle());
        const std::vector<QMessageBox*> boxes = ErrorBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0]->text().toStdString().find(c.sentence), std::string::npos)
            << boxes[0]->text().toStdString();
        CloseErrorBoxes();
        EXPECT_EQ(Caption(), "&Start");
        EXPECT_FALSE(LampLit());
    }
}

TEST_F(RadioWindowTest, RtlTcpIsTunedDecodedAndLightsItsChannelWhileItSends) {
    const std::vector<Transmission> sent = {
        {kLow, 0.0, 0.1, 1200, 0.3, {{1300001, Coding::Alphanumeric, "FROM THE SERVER"}}}};
    FakeRtlTcp server;
    // At the dongle's own pace, held open after it as a live server is.
    server.ServeInTurn(kRtlTcpGreeting,
                       {iqsignal::Encode(MakeIq(kRate, kCenter, 0.003, sent), "cu8")},
                       {.bytesPerSecond = 2 * kRate, .holdLast = true});
    radio().Apply(TcpRadio(server.port, {"433.925M Low", "434.05M High"}));
    Click();
    EXPECT_TRUE(LampLit());
    // Lit while the carrier is up, and named in the strip's tooltip.
    ASSERT_TRUE(QTest::qWaitFor([this] { return radio().strip().carrying() > 0; }, kPatience));
    EXPECT_TRUE(radio().strip().band().carrying[0]);
    EXPECT_FALSE(radio().strip().band().carrying[1]);
    EXPECT_EQ(radio().strip().toolTip(), "Carrying: 433.925 MHz Low");
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return HasLineWith(main, "FROM THE SERVER"); }, kPatience));
    EXPECT_TRUE(HasLineWith(main, "433.925 MHz"));
    Click();
    EXPECT_FALSE(main.runActive());
    EXPECT_EQ(Caption(), "&Start");
    server.Join();
    EXPECT_TRUE(ErrorBoxes().empty());
    // Tuned as set: rate, ppm, frequency, manual gain in tenths of a dB, digital AGC off.
    const auto has = [&server](radio::RtlTcpCommand command, std::uint32_t value) {
        const auto bytes = radio::EncodeCommand(command, value);
        return std::search(server.commands.begin(), server.commands.end(), bytes.begin(),
                           bytes.end()) != server.commands.end();
    };
    EXPECT_TRUE(has(radio::RtlTcpCommand::kFrequency, static_cast<std::uint32_t>(kCenter)));
    EXPECT_TRUE(has(radio::RtlTcpCommand::kSampleRate, static_cast<std::uint32_t>(kRate)));
    EXPECT_TRUE(has(radio::RtlTcpCommand::kFrequencyCorrection, 3));
    EXPECT_TRUE(has(radio::RtlTcpCommand::kGainMode, 1));
    EXPECT_TRUE(has(radio::RtlTcpCommand::kGain, 386));
    EXPECT_TRUE(has(radio::RtlTcpCommand::kAgc, 0));
}

TEST_F(RadioWindowTest, ADroppedConnectionIsTakenBackAndCounted) {
    const DroppedTraffic traffic = TrafficCutByADrop(kRate, kCenter, kLow);
    FakeRtlTcp server;
    server.ServeInTurn(kRtlTcpGreeting, {traffic.before, traffic.after},
                       {.bytesPerSecond = 4 * kRate, .holdLast = true});
    radio().Apply(TcpRadio(server.port));
    Click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return HasLineWith(main, "AFTER THE DROP"); }, kPatience));
    EXPECT_TRUE(HasLineWith(main, "BEFORE THE DROP"));
    // The page the drop cut is shown marked.
    EXPECT_TRUE(HasLineWith(main, "[damaged]"));
    EXPECT_TRUE(main.status().text().endsWith(", 1 drop")) << main.status().text().toStdString();
    Click();
    server.Join();
    EXPECT_TRUE(ErrorBoxes().empty());
    // Said once as it happened, and counted at the end.
    EXPECT_TRUE(QTest::qWaitFor([this] {
        return Messages().filter("closed the connection; reconnecting").size() == 1 &&
               Messages().filter("dropped 1 time").size() == 1;
    })) << Messages().join("\n").toStdString();
}

TEST_F(RadioWindowTest, SamplesLostAreShownInTheStatusBar) {
    // Thirty seconds of noise sent as fast as the network takes it: far more than the run's two
    // seconds of ring hold while every channel of the band is watched.
    std::vector<std::uint8_t> noise(static_cast<std::size_t>(30 * 2 * kRate));
    std::mt19937 random(3);
    std::uniform_int_distribution<int> byte(96, 160);
    for (std::uint8_t& value : noise) value = static_cast<std::uint8_t>(byte(random));
    FakeRtlTcp server;
    server.ServeInTurn(kRtlTcpGreeting, {noise}, {.holdLast = true});
    radio().Apply(TcpRadio(server.port, {}));
    Click();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return main.status().text().contains("overrun"); }, kPatience))
        << main.status().text().toStdString();
    EXPECT_TRUE(main.status().text().contains(", lost ")) << main.status().text().toStdString();
    Click();
    server.Join();
    // Said once as it began, and in a summary at the end.
    EXPECT_TRUE(QTest::qWaitFor([this] {
        return Messages().filter("the decoding fell behind the input").size() == 2;
    })) << Messages().join("\n").toStdString();
    EXPECT_TRUE(Messages().filter(QRegularExpression("^lost \\d+ samples of IQ")).size() == 1)
        << Messages().join("\n").toStdString();
    // Kept in view after the run, until the next.
    EXPECT_TRUE(main.status().text().contains("overrun")) << main.status().text().toStdString();
}

// With the Decoder menu at the classic decoder a radio run decodes with the enhanced one at every
// rate, as pelorand-cli does; a decoder chosen in the menu is the one the channels use.
TEST_F(RadioWindowTest, TheWindowAndTheCommandLineGiveTheSamePagesAndLog) {
    namespace fs = std::filesystem;
    WriteBytes("capture.cu8",
               iqsignal::Encode(MakeIq(kRate, kCenter, 0.003, TwoChannels()), "cu8"));
    const struct {
        const char* mode;
        std::vector<const char*> menu;
        std::vector<std::string> flags;
        std::vector<const char*> texts;
    } modes[] = {
        {"classic menu", {"Enhanced1"}, {}, {"LOW CHANNEL", "HIGH CHANNEL"}},
        // Correction alone at 512 bit/s: the 1200 bit/s channel is not heard.
        {"correction at 512", {"Baud512", "Correct1"}, {"--correct"}, {"HIGH CHANNEL"}},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.mode);
        const fs::path cliDir = fs::current_path() / mode.mode;
        fs::create_directories(cliDir);
        fs::copy_file("capture.cu8", cliDir / "capture.cu8");
        for (const char* item : mode.menu) Control<QAction>(item)->trigger();
        radio().Apply(FileRadio("capture.cu8"));
        // The view keeps the last run's lines: this run's follow them.
        const std::size_t before = MemoLines(main).size();
        Click();
        ASSERT_TRUE(WaitForIdle());
        std::vector<std::string> args = mode.flags;
        args.insert(args.end(),
                    {"--iq", "capture.cu8", "--iq-format", "cu8", "--sample-rate", "240k",
                     "--center", "434M", "--channel", "433.925M", "--channel", "434.05M"});
        const CliResult cli = RunCli(args, cliDir);
        ASSERT_EQ(cli.status, 0) << cli.err;
        const std::vector<std::string> lines = MemoLines(main);
        std::string window;
        for (std::size_t i = before; i < lines.size(); ++i) window += lines[i] + "\n";
        EXPECT_EQ(MaskedLines(window), MaskedLines(cli.out));
        EXPECT_EQ(Masked(ReadFile("pelorand.log")), Masked(ReadFile(cliDir / "pelorand.log")));
        // Not two empty outputs, nor pages the mode cannot hear.
        EXPECT_EQ(main.status().pages(), static_cast<int>(mode.texts.size()));
        for (const char* text : mode.texts) EXPECT_NE(window.find(text), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace apptest
