// pelorand-cli --sound-card run for real, as a user runs it: the default recording device is
// ALSA's file device fed by our encoder; Ctrl-C (SIGINT) or SIGTERM ends the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/cli_options.h"
#include "cli/sound_card_input.h"
#include "tests/cli/cli_process.h"
#include "tests/support/alsa_file_device.h"
#include "tests/support/pocsag_encoder.h"

namespace {

using namespace std::chrono_literals;

const pocsag::Page kAlpha{
    .ric = 1234567, .coding = pocsag::Coding::Alphanumeric, .text = "Live on the command line"};
const pocsag::Page kNumeric{.ric = 11111, .coding = pocsag::Coding::Numeric, .text = "0123456789"};

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// pelorand-cli in its own process, ALSA's configuration from the environment.
CliProcess::Options Alsa(const std::filesystem::path& config) {
    return {.stdoutPipeBytes = 0, .environment = {{"ALSA_CONFIG_PATH", config.string()}}};
}

TEST(CliSoundCard, DecodesFromTheRecordingDeviceUntilASignalThenStopsCleanly) {
    struct Case {
        std::vector<std::string> options;
        int signal;
        std::string logName;
        std::vector<pocsag::Page> pages;
        std::string awaited;  // the line of stdout that shows the run has decoded its last page
        std::string logLine;  // that page's line in the log
        std::string absent;   // what the options keep out of stdout, if anything
        std::string present;  // what the options bring into stdout, if anything
    };
    const Case cases[] = {
        {{"--no-numeric"},
         SIGINT,
         "pelorand.log",
         {kNumeric, kAlpha},
         "Data: " + kAlpha.text,
         "Alphanummeric  RIC=1234567  Data: " + kAlpha.text,
         "Data: " + kNumeric.text,
         ""},
        {{"--no-alpha", "--log", "live.log"},
         SIGTERM,
         "live.log",
         {kAlpha, kNumeric},
         "Data: " + kNumeric.text,
         "Nummeric  RIC=11111  Data: " + kNumeric.text,
         "Data: " + kAlpha.text,
         ""},
        {{"--trace"},
         SIGINT,
         "pelorand.log",
         {kNumeric, kAlpha},
         "Data: " + kAlpha.text,
         "Alphanummeric  RIC=1234567  Data: " + kAlpha.text,
         "",
         "IDLEWORD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.awaited);
        // The awaited page comes last, so that the other one has been through the chain by then.
        const auto samples =
            pocsag::TransmitU8(c.pages, {.leadSamples = 6000, .tailSamples = 3000});
        AlsaFileDevice device(samples, AlsaFileDevice::Mode::Paced);
        std::vector<std::string> args{"--sound-card"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CliProcess cli(args, device.Folder(), Alsa(device.Config()));
        ASSERT_TRUE(cli.Started());
        EXPECT_TRUE(cli.WaitForLine(c.awaited)) << cli.out << cli.Err();
        const auto status = cli.StopWith(c.signal);
        ASSERT_TRUE(status.has_value()) << "still running after the signal";
        EXPECT_EQ(*status, 0) << cli.Err();
        if (!c.absent.empty()) {
            EXPECT_EQ(Count(cli.out, c.absent), 0u);
        }
        if (!c.present.empty()) {
            EXPECT_GE(Count(cli.out, c.present), 1u);
        }

        // Every page that reached stdout is in the log, the last one included.
        const std::string log = ReadWhole(device.Folder() / c.logName);
        EXPECT_GE(Count(log, c.logLine + "\r\n"), 1u);
        EXPECT_EQ(Count(log, "\r\n"), Count(cli.out, "\nData: "));
    }
}

TEST(CliSoundCard, TheOptionChoosesTheLiveInputAndExcludesFileInputs) {
    struct Case {
        std::vector<const char*> args;
        std::optional<int> exitStatus;
    };
    const Case cases[] = {
        {{"pelorand-cli", "--sound-card", "--trace", "--no-numeric", "--log", "live.log"},
         std::nullopt},
        {{"pelorand-cli", "--sound-card", "test.wav"}, 2},
        {{"pelorand-cli", "--sound-card", "-"}, 2},
        {{"pelorand-cli", "--sound-card", "--rate", "8000"}, 2},
        {{"pelorand-cli", "--device", "pulse", "test.wav"}, 2},
        {{"pelorand-cli", "--list-devices", "--sound-card"}, 2},
        {{"pelorand-cli", "--list-devices", "--device", "pulse"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        const ParsedCommandLine parsed =
            ParseCommandLine(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(parsed.exitStatus, c.exitStatus);
        if (parsed.exitStatus) continue;
        EXPECT_TRUE(parsed.options.soundCard);
        EXPECT_TRUE(parsed.options.settings.trace);
        EXPECT_FALSE(parsed.options.settings.numeric);
        EXPECT_EQ(parsed.options.settings.logPath, "live.log");
        EXPECT_NE(dynamic_cast<SoundCardInput*>(MakeSource(parsed.options).get()), nullptr);
    }
}

// --list-devices prints the names that --device takes; a name that is not there is one line and
// status 1, before anything is recorded.
TEST(CliSoundCard, ADeviceIsChosenByTheNameThatListDevicesPrints) {
    const auto samples = pocsag::TransmitU8({kAlpha}, {.leadSamples = 6000, .tailSamples = 3000});
    AlsaFileDevice device(samples, AlsaFileDevice::Mode::Paced);
    {
        CliProcess list({"--list-devices"}, device.Folder(), Alsa(device.Config()));
        ASSERT_TRUE(list.Started());
        EXPECT_EQ(list.Wait(), 0);
        EXPECT_EQ(Count("\n" + list.out, "\ndefault\n"), 1u) << list.out;
        EXPECT_EQ(list.Err(), "");
    }
    {
        CliProcess cli({"--device", "default", "--no-log"}, device.Folder(), Alsa(device.Config()));
        ASSERT_TRUE(cli.Started());
        EXPECT_TRUE(cli.WaitForLine("Data: " + kAlpha.text)) << cli.out << cli.Err();
        EXPECT_EQ(cli.StopWith(SIGINT), 0);
    }
    CliProcess missing({"--device", "USB Mic", "--no-log"}, device.Folder(), Alsa(device.Config()));
    ASSERT_TRUE(missing.Started());
    EXPECT_EQ(missing.Wait(), 1);
    EXPECT_EQ(missing.Err(),
              "pelorand-cli: sound card: there is no recording device named \"USB Mic\" "
              "(pelorand-cli --list-devices lists them)\n");
}

TEST(CliSoundCard, ADeviceThatCannotBeOpenedIsItsTextOnStderrAndStatus1) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("pelorand-nodevice-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // A default device on a card that is not there: PortAudio finds no recording device.
    std::ofstream(folder / "asoundrc") << "</usr/share/alsa/alsa.conf>\n"
                                       << "pcm.!default { type hw card 99 }\n"
                                       << "ctl.!default { type hw card 99 }\n";
    CliProcess cli({"--sound-card"}, folder, Alsa(folder / "asoundrc"));
    ASSERT_TRUE(cli.Started());
    const auto status = cli.Wait();
    ASSERT_TRUE(status.has_value()) << "pelorand-cli did not end";
    EXPECT_EQ(*status, 1);
    // Our own lines only: ALSA's and JACK's diagnostics of the probe stay off the terminal.
    EXPECT_EQ(cli.Err(),
              "pelorand-cli: QUERY DEVICE: There is no recording device.\n"
              "pelorand-cli: There is no recording device.\n"
              "pelorand-cli: sound card: the recording device cannot be opened\n");
    std::filesystem::remove_all(folder);
}

TEST(CliSoundCard, AStalledDeviceNeverKeepsASignalFromEndingTheRun) {
    // A device that hangs in its open (a FIFO nobody writes), and one that stops delivering in the
    // middle of a run: either way the signal ends the program within the bound, with the message,
    // status 1, and every page decoded before the stall on stdout and in the log.
    struct Case {
        AlsaFileDevice::Mode mode;
        int signal;
        std::string awaited;  // a page to see before the signal, if the device ever delivers
    };
    const std::string page = "Data: " + kAlpha.text;
    const Case cases[] = {
        {AlsaFileDevice::Mode::Stalled, SIGINT, ""},
        {AlsaFileDevice::Mode::Stalled, SIGTERM, ""},
        {AlsaFileDevice::Mode::PacedThenStalled, SIGINT, page},
        {AlsaFileDevice::Mode::PacedThenStalled, SIGTERM, page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.awaited.empty() ? "stalled in the open" : "stalled mid-run")
                     << " signal " << c.signal);
        const auto samples =
            pocsag::TransmitU8({kAlpha}, {.leadSamples = 6000, .tailSamples = 3000});
        AlsaFileDevice device(samples, c.mode);
        CliProcess cli({"--sound-card"}, device.Folder(), Alsa(device.Config()));
        ASSERT_TRUE(cli.Started());
        if (c.awaited.empty()) {
            std::this_thread::sleep_for(1s);  // well into the open that never returns
        } else {
            ASSERT_TRUE(cli.WaitForLine(c.awaited)) << cli.out << cli.Err();
            std::this_thread::sleep_for(1500ms);  // the rest of the samples, then the stall
        }
        const auto status = cli.StopWith(c.signal);
        ASSERT_TRUE(status.has_value()) << "still running after the signal";
        EXPECT_EQ(*status, 1);
        EXPECT_NE(cli.Err().find(
                      "pelorand-cli: the recording device does not respond; stopped without it\n"),
                  std::string::npos)
            << cli.Err();
        const std::string log = ReadWhole(device.Folder() / "pelorand.log");
        EXPECT_EQ(Count(log, "\r\n"), Count(cli.out, "\nData: "));
        if (!c.awaited.empty()) {
            EXPECT_EQ(Count(log, "Alphanummeric  RIC=1234567  " + page + "\r\n"), 1u);
        }
    }
}

TEST(CliSoundCard, ASecondSignalEndsTheProgramAtOnce) {
    AlsaFileDevice device({}, AlsaFileDevice::Mode::Stalled);
    CliProcess cli({"--sound-card"}, device.Folder(), Alsa(device.Config()));
    ASSERT_TRUE(cli.Started());
    std::this_thread::sleep_for(1s);
    cli.Signal(SIGINT);
    std::this_thread::sleep_for(200ms);
    const auto status = cli.StopWith(SIGINT);
    ASSERT_TRUE(status.has_value());
    // Not the stall's status 1: the second signal ended it before the first one's bound ran out.
    EXPECT_EQ(*status, 128 + SIGINT);
    EXPECT_EQ(cli.Err().find("does not respond"), std::string::npos) << cli.Err();
}

}  // namespace
