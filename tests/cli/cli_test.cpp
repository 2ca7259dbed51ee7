// pelorand-cli as a user runs it: the default file, the view's lines on stdout, the log file,
// raw samples on stdin, and the exit status and one-line message of every failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "cli/cli_options.h"
#include "cli/cli_session.h"
#include "cli/wave_file_input.h"
#include "common/capture_format.h"
#include "decoder/decoder.h"
#include "sources/read_wave_file.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"
#include "tests/support/wave_writer.h"

namespace {

using pocsag::Coding;

const std::vector<pocsag::Page> kPages = {
    {.ric = 1234567, .coding = Coding::Alphanumeric, .text = "Hello from the command line"},
    {.ric = 11111, .coding = Coding::Numeric, .text = "0123456789 -U"},
    {.ric = 273040,
     .coding = Coding::Alphanumeric,
     .text = "A page that runs on into the next batch"},
};
const std::string kLog =
    "Alphanummeric  RIC=1234567  Data: Hello from the command line\r\n"
    "Nummeric  RIC=11111  Data: 0123456789 -U  \r\n"
    "Alphanummeric  RIC=273040  Data: A page that runs on into the next batch\r\n";

std::vector<double> Levels(const std::vector<pocsag::Page>& pages, double sampleRate) {
    return pocsag::RenderLevels(pocsag::TransmissionBits(pocsag::Batches(pages)),
                                {.sampleRate = sampleRate,
                                 .amplitude = 80,
                                 .noiseSigma = 6,
                                 .seed = 11,
                                 .lowpassAlpha = 0.5,
                                 .leadSamples = 2000,
                                 .tailSamples = 3000});
}

// What the window's view receives for the file: the same chain and source, a fixed clock.
std::vector<std::string> WindowLines(const std::filesystem::path& file, bool trace, bool numeric,
                                     bool alpha) {
    DecoderHarness harness;
    harness.options.trace = trace;
    harness.options.numeric = numeric;
    harness.options.alphanumeric = alpha;
    harness.ResetForRun();
    WaveFileSource source(
        harness.decoder, [] {}, file.string());
    EXPECT_EQ(source.ReadWaveFile(), std::nullopt);
    return harness.view.lines;
}

// stdout with each reception line, whose time is the run's, as the fixed clock gives it.
std::vector<std::string> WithFixedReceptionTime(const std::string& out) {
    constexpr std::string_view kRate = " 512 Bps";
    std::vector<std::string> lines = SplitLines(out);
    for (std::string& line : lines) {
        if (line.size() > kRate.size() && line.ends_with(kRate) && !line.starts_with("Data: ")) {
            line = FixedReceptionLine();
        }
    }
    return lines;
}

class CliTest : public ::testing::Test {
  protected:
    void WriteTestWav(const std::string& name = "test.wav") {
        wave::WriteFile(work / name,
                        wave::File({}, wave::EncodeLevels({}, {Levels(kPages, 11025)})));
    }
    std::vector<std::string> FilesInWork() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir work;
};

TEST_F(CliTest, DecodesTestWavInTheWorkingDirectoryByDefault) {
    WriteTestWav();
    wave::WriteFile(work / "pelorand.log", wave::Bytes(5000, 'x'));  // created afresh
    const CliResult result = RunCli({}, work.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(WithFixedReceptionTime(result.out),
              WindowLines(work / "test.wav", false, true, true));
    EXPECT_EQ(ReadWholeFile(work / "pelorand.log"), kLog);
}

TEST_F(CliTest, StdoutHoldsTheLinesOfTheWindowsViewForEveryOptionSet) {
    WriteTestWav("signal.wav");
    struct Case {
        std::vector<std::string> args;
        bool trace, numeric, alpha;
        std::string log;
    };
    const Case cases[] = {
        {{}, false, true, true, kLog},
        {{"--trace"}, true, true, true, kLog},
        {{"--no-numeric"},
         false,
         false,
         true,
         SplitLines(kLog, "\r\n")[0] + "\r\n" + SplitLines(kLog, "\r\n")[2] + "\r\n"},
        {{"--no-alpha", "--trace"}, true, true, false, SplitLines(kLog, "\r\n")[1] + "\r\n"},
        {{"--no-alpha", "--no-numeric"}, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.push_back("signal.wav");
        const CliResult result = RunCli(args, work.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        const std::vector<std::string> window =
            WindowLines(work / "signal.wav", c.trace, c.numeric, c.alpha);
        EXPECT_EQ(WithFixedReceptionTime(result.out), window);
        EXPECT_EQ(ReadWholeFile(work / "pelorand.log"), c.log);
        if (c.trace) {
            EXPECT_NE(std::find(window.begin(), window.end(), "SYNCWORD"), window.end());
        }
    }
}

TEST_F(CliTest, LogGoesWhereToldOrNowhere) {
    WriteTestWav();
    std::filesystem::create_directory(work / "logs");
    CliResult result = RunCli({"--log", "logs/pages.txt"}, work.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ReadWholeFile(work / "logs" / "pages.txt"), kLog);
    EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"logs", "test.wav"}));

    result = RunCli({"--no-log"}, work.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(SplitLines(result.out).size(), 2u + 4u * kPages.size());
    EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"logs", "test.wav"}));
}

TEST_F(CliTest, RawSamplesFromStdinInEitherFormat) {
    struct Case {
        std::string format;
        std::uint32_t rate;
        bool oddByte;
    };
    for (const Case& c : {Case{"u8", 11025, false}, Case{"u8", 8000, false},
                          Case{"s16le", 22050, false}, Case{"s16le", 11025, true}}) {
        SCOPED_TRACE(c.format + " " + std::to_string(c.rate));
        const wave::Format format{
            .sampleRate = c.rate,
            .bitsPerSample = static_cast<std::uint16_t>(c.format == "u8" ? 8 : 16)};
        wave::Bytes raw = wave::EncodeLevels(format, {Levels(kPages, c.rate)});
        if (c.oddByte) raw.push_back(0x7F);
        wave::WriteFile(work / "raw", raw);
        std::vector<std::string> args = {"-", "--format", c.format, "--log", "raw.log"};
        if (c.rate != 11025) args.insert(args.end(), {"--rate", std::to_string(c.rate)});
        const CliResult result = RunCli(args, work.path(), work / "raw");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ReadWholeFile(work / "raw.log"), kLog);
    }
}

TEST_F(CliTest, TheLastShortBlockOfRawInputIsDecodedToo) {
    // Find the sample at which the last page comes out, and end the input a little after it,
    // inside a block that is not full.
    const std::vector<pocsag::Page> pages = {kPages[0]};
    std::vector<std::uint8_t> samples = pocsag::TransmitU8(pages, {.tailSamples = 0});
    DecoderHarness harness;
    RecordingView& view = harness.view;
    Decoder& decoder = harness.decoder;
    harness.ResetForRun();
    std::size_t pageAt = 0;
    for (; pageAt < samples.size() && view.lines.size() < 6; ++pageAt)
        decoder.ProcessBuffer({&samples[pageAt], 1});
    ASSERT_EQ(view.lines.size(), 6u);
    ASSERT_NE(pageAt % capture::kBufferSize,
              0u);  // the page's last sample must fall in a short block
    samples.resize(pageAt);
    wave::WriteFile(work / "raw", samples);

    const CliResult result = RunCli({"-"}, work.path(), work / "raw");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ReadWholeFile(work / "pelorand.log"), SplitLines(kLog, "\r\n")[0] + "\r\n");
}

TEST_F(CliTest, UnreadableInputIsOneLineOnStderrAndStatus1) {
    wave::WriteFile(work / "notes.txt", {'h', 'e', 'l', 'l', 'o'});
    wave::WriteFile(work / "short.wav", [] {
        wave::Bytes file = wave::RiffHeader();
        wave::Append(file, wave::Chunk("fmt ", wave::Bytes(12)));
        wave::Append(file, wave::Chunk("data", wave::Bytes(3000)));
        return file;
    }());
    wave::WriteFile(work / "mp3.wav", wave::File({.formatTag = 0x55}, wave::Bytes(3000)));
    std::filesystem::create_directory(work / "sub");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{}, "pelorand-cli: test.wav: No such file or directory\n"},
        {{"notes.txt"}, "pelorand-cli: notes.txt: no data chunk\n"},
        {{"short.wav"}, "pelorand-cli: short.wav: fmt chunk too short\n"},
        {{"mp3.wav"}, "pelorand-cli: mp3.wav: unsupported format tag 0x0055\n"},
        {{"sub"}, "pelorand-cli: sub: Is a directory\n"},
        // The input is opened first: its failure is the one reported, and no log is made.
        {{"--log", "missing/pages.log", "notes.txt"}, "pelorand-cli: notes.txt: no data chunk\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliResult result = RunCli(c.args, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

// An input that cannot be opened leaves the log of an earlier run as it was.
TEST_F(CliTest, AnUnopenableInputLeavesTheLogAlone) {
    wave::WriteFile(work / "notes.txt", {'h', 'e', 'l', 'l', 'o'});
    const std::string earlier = "Nummeric  RIC=11111  Data: 0123  \r\n";
    wave::WriteFile(work / "pelorand.log", wave::Bytes(earlier.begin(), earlier.end()));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"nosuch.wav"}, {"notes.txt"}, {}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(RunCli(args, work.path()).status, 1);
        EXPECT_EQ(ReadWholeFile(work / "pelorand.log"), earlier);
    }
}

// A log that cannot be made costs one warning line; the pages still come and the run succeeds.
TEST_F(CliTest, ALogThatCannotBeMadeIsOneWarningAndDecodingGoesOn) {
    WriteTestWav();
    std::filesystem::create_directory(work / "logs");
    struct Case {
        std::string log;
        std::string err;
    };
    const Case cases[] = {
        {"missing/pages.log",
         "pelorand-cli: cannot create the log file missing/pages.log: No such file or directory; "
         "pages are shown but "
         "not logged\n"},
        {"logs",
         "pelorand-cli: cannot create the log file logs: Is a directory; pages are shown but not "
         "logged\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        const CliResult result = RunCli({"--log", c.log}, work.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(WithFixedReceptionTime(result.out),
                  WindowLines(work / "test.wav", false, true, true));
    }
    EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"logs", "test.wav"}));
}

// In a folder the user may not write to, pelorand-cli decodes as the window does, without its log.
TEST_F(CliTest, DecodesInAReadOnlyFolder) {
    WriteTestWav();
    TempDir outside;
    const std::filesystem::path out = outside / "out";
    wave::WriteFile(out, {});
    ::chmod(outside.path().c_str(), 0755);
    ::chmod(out.c_str(), 0666);
    ::chmod(work.path().c_str(), 0555);
    // Root may write anywhere: the run is made by an ordinary user, in a forked child (which sees
    // this test's folders; no thread runs yet).
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            constexpr gid_t kNobody = 65534;
            if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                std::_Exit(2);
            if (::chdir(work.path().c_str()) != 0 ||
                std::freopen(out.c_str(), "w", stdout) == nullptr)
                std::_Exit(3);
            CliSession session{CliSettings{}};
            WaveFileInput input("test.wav");
            const int status = session.Run(input);
            std::fflush(stdout);
            std::_Exit(status);
        },
        ::testing::ExitedWithCode(0),
        "^pelorand-cli: cannot create the log file pelorand.log: Permission denied; pages are "
        "shown but not logged\n$");
    ::chmod(work.path().c_str(), 0755);
    EXPECT_EQ(WithFixedReceptionTime(ReadWholeFile(out)),
              WindowLines(work / "test.wav", false, true, true));
    EXPECT_EQ(FilesInWork(), std::vector<std::string>{"test.wav"});
}

TEST_F(CliTest, WrongUsageIsStatus2WithOneLineAndNoRun) {
    WriteTestWav();
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate"},
        {"--rate", "0", "-"},
        {"--rate", "fast", "-"},
        {"--format", "s8", "-"},
        {"--rate", "8000", "test.wav"},
        {"--format", "s16le"},
        {"--log", "a.log", "--no-log"},
        {"one.wav", "two.wav"},
        {"-h"},
        {"--log"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CliResult result = RunCli(args, work.path());
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with("pelorand-cli: ")) << result.err;
        EXPECT_EQ(SplitLines(result.err).size(), 1u) << result.err;
        EXPECT_EQ(FilesInWork(), std::vector<std::string>{"test.wav"});
    }
}

TEST_F(CliTest, HelpAndVersion) {
    CliResult result = RunCli({"--version"}, work.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "pelorand-cli " PELORAND_VERSION "\n");

    result = RunCli({"--help"}, work.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const char* option : {"FILE", "--rate N", "--format u8|s16le", "--trace", "--no-numeric",
                               "--no-alpha", "--log PATH", "--no-log", "--version", "--help"}) {
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
    EXPECT_TRUE(FilesInWork().empty());
}

TEST_F(CliTest, TheRepositorysTestWavShowsPagesAtOnce) {
    const CliResult result = RunCli({PELORAND_SOURCE_DIR "/test.wav"}, work.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ReadWholeFile(work / "pelorand.log"),
              "Alphanummeric  RIC=1234567  Data: Hello from Pelorand\r\n"
              "Nummeric  RIC=11111  Data: 0123456789 -U  \r\n"
              "Alphanummeric  RIC=273040  Data: Call the office, 555-0100\r\n");
}

TEST(CliOptions, ParseIntoSettingsAndSource) {
    const char* const args[] = {"pelorand-cli", "--trace", "--no-alpha", "--no-log", "-",
                                "--rate",       "8000",    "--format",   "s16le"};
    const ParsedCommandLine parsed = ParseCommandLine(9, args);
    ASSERT_FALSE(parsed.exitStatus);
    EXPECT_EQ(parsed.options.file, "-");
    EXPECT_EQ(parsed.options.rate, 8000);
    EXPECT_EQ(parsed.options.format, "s16le");
    EXPECT_TRUE(parsed.options.settings.trace);
    EXPECT_TRUE(parsed.options.settings.numeric);
    EXPECT_FALSE(parsed.options.settings.alphanumeric);
    EXPECT_EQ(parsed.options.settings.logPath, std::nullopt);

    const char* const defaults[] = {"pelorand-cli"};
    const ParsedCommandLine plain = ParseCommandLine(1, defaults);
    ASSERT_FALSE(plain.exitStatus);
    EXPECT_EQ(plain.options.file, "test.wav");
    EXPECT_EQ(plain.options.settings.logPath, "pelorand.log");
    EXPECT_TRUE(plain.options.settings.numeric && plain.options.settings.alphanumeric);
    EXPECT_FALSE(plain.options.settings.trace);
}

}  // namespace
