// pelorand-cli --iq, run as a user runs it: an IQ recording from our encoder decoded channel by
// channel, every page with its frequency in the view, the log and JSON; the channel list; and
// each refusal in one sentence.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/cli/cli_process.h"
#include "tests/cli/cli_runner.h"
#include "tests/radio/radio_signal.h"
#include "tests/support/fake_rtl_tcp.h"

namespace {

using pocsag::Coding;

constexpr double kRate = 240000;
constexpr std::int64_t kCenter = 152000000;

const std::vector<Transmission> kTraffic = {
    {152012500, 0.0, 0.1, 1200, 0.1, {{1234567, Coding::Alphanumeric, "ON 152.0125"}}},
    {151937500, 1500.0, 0.05, 512, 0.2, {{4242, Coding::Numeric, "911"}}}};

// A live server's pace: twice real time, which the decoding keeps up with even on a busy machine,
// so that no sample is lost.
constexpr double kLivePace = 2 * 2 * kRate;

class IqCli : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::vector<std::uint8_t> bytes =
            iqsignal::Encode(MakeIq(kRate, kCenter, 0.003, kTraffic), "cu8");
        std::ofstream out(dir / "capture.cu8", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    CliResult Run(std::vector<std::string> extra) {
        std::vector<std::string> args = {"--iq", "capture.cu8", "--sample-rate",
                                         "240k", "--center",    "152M"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args, dir.path());
    }

    TempDir dir;
};

TEST_F(IqCli, ShowsEveryChannelsPagesWithTheirFrequency) {
    const CliResult result = Run({"--channel", "152.0125M", "--channel", "151.9375M"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = SplitLines(result.out);
    const auto page = [&](const std::string& header) {
        const auto at = std::find(lines.begin(), lines.end(), header);
        return at == lines.begin() || at == lines.end() ? std::string() : *(at - 1);
    };
    EXPECT_TRUE(page("Alphanummeric  RIC=1234567").ends_with(" 1200 Bps  152.0125 MHz"));
    EXPECT_TRUE(page("Nummeric  RIC=4242").ends_with(" 512 Bps  151.9375 MHz"));
    const std::string log = ReadWholeFile(dir / "pelorand.log");
    EXPECT_NE(log.find("152.0125 MHz  Alphanummeric  RIC=1234567  Data: ON 152.0125\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("151.9375 MHz  Nummeric  RIC=4242  Data: 911"), std::string::npos);
}

TEST_F(IqCli, JsonCarriesTheFrequency) {
    const CliResult result = Run({"--channels", "all", "--raster", "12.5k", "--json", "--no-log"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::map<std::int64_t, std::int64_t> ricOn;
    for (const std::string& line : SplitLines(result.out)) {
        const nlohmann::json page = nlohmann::json::parse(line);
        EXPECT_FALSE(page["uncorrectable"].get<bool>());
        EXPECT_EQ(page["source"], "capture.cu8");
        ricOn[page["frequency"].get<std::int64_t>()] = page["ric"].get<std::int64_t>();
    }
    EXPECT_EQ(ricOn,
              (std::map<std::int64_t, std::int64_t>{{151937500, 4242}, {152012500, 1234567}}));
}

// The archive keeps each page's channel: the listing shows it as the run did, and --frequency
// lists one channel's pages.
TEST_F(IqCli, TheArchiveListsEachChannelsPages) {
    const CliResult run = Run(
        {"--channels", "all", "--raster", "12.5k", "--json", "--no-log", "--archive", "pages.db"});
    ASSERT_EQ(run.status, 0) << run.err;
    const CliResult all = RunCli({"--archive", "pages.db", "--list", "--json"}, dir.path());
    ASSERT_EQ(all.status, 0) << all.err;
    // The same records, but for the reception time of the listing's own clock.
    const auto withoutTime = [](const std::string& out) {
        std::vector<nlohmann::json> records;
        for (const std::string& line : SplitLines(out)) {
            nlohmann::json record = nlohmann::json::parse(line);
            record.erase("time");
            records.push_back(record);
        }
        return records;
    };
    EXPECT_EQ(withoutTime(all.out), withoutTime(run.out));
    const struct {
        const char* frequency;
        std::vector<std::int64_t> rics;
    } cases[] = {{"152.0125M", {1234567}}, {"151937500", {4242}}, {"152M", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        const CliResult listed = RunCli(
            {"--archive", "pages.db", "--list", "--json", "--frequency", c.frequency}, dir.path());
        ASSERT_EQ(listed.status, 0) << listed.err;
        std::vector<std::int64_t> rics;
        for (const nlohmann::json& record : withoutTime(listed.out))
            rics.push_back(record["ric"].get<std::int64_t>());
        EXPECT_EQ(rics, c.rics);
    }
    const CliResult refused =
        RunCli({"--archive", "pages.db", "--list", "--frequency", "near"}, dir.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--frequency: not a frequency: near"), std::string::npos)
        << refused.err;
}

TEST_F(IqCli, ListsTheChannels) {
    const CliResult result = Run({"--channels", "all", "--raster", "25k", "--list-channels"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "151.900 MHz\n151.925 MHz\n151.950 MHz\n151.975 MHz\n152.000 MHz\n"
              "152.025 MHz\n152.050 MHz\n152.075 MHz\n152.100 MHz\n");
}

TEST_F(IqCli, ReadsAnIqWavWithItsRate) {
    const std::vector<std::complex<float>> iq = MakeIq(kRate, kCenter, 0.003, kTraffic);
    SF_INFO info{};
    info.samplerate = static_cast<int>(kRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open((dir / "capture.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    sf_writef_float(out, reinterpret_cast<const float*>(iq.data()),
                    static_cast<sf_count_t>(iq.size()));
    sf_close(out);
    const CliResult result = RunCli(
        {"--iq", "capture.wav", "--center", "152M", "--channel", "152.0125M", "--json", "--no-log"},
        dir.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"text\":\"ON 152.0125\""), std::string::npos);
    const CliResult refused = RunCli({"--iq", "capture.wav", "--sample-rate", "2.4M", "--center",
                                      "152M", "--channel", "152.0125M", "--no-log"},
                                     dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "pelorand-cli: the IQ file capture.wav holds 240000 samples per second, not the "
              "2400000 of --sample-rate\n");
}

TEST_F(IqCli, RefusalsInOneSentence) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--iq", "capture.cu8", "--sample-rate", "240k", "--center", "152M", "--channel",
          "152.2M"},
         1,
         "pelorand-cli: the channel 152.200 MHz lies outside the passband (151.892 MHz to 152.108 "
         "MHz)\n"},
        {{"--iq", "capture.cu8", "--center", "152M", "--channel", "152M"},
         1,
         "pelorand-cli: raw IQ needs its sample rate: give --sample-rate\n"},
        {{"--iq", "nothing.cu8", "--sample-rate", "240k", "--center", "152M", "--channel", "152M"},
         1,
         "pelorand-cli: cannot open the IQ file nothing.cu8: No such file or directory\n"},
        {{"--iq", "capture.cu8", "--sample-rate", "240k", "--center", "152M"},
         1,
         "pelorand-cli: no channel to decode: give --channel or --channels all\n"},
        {{"--iq", "capture.cu8", "--sample-rate", "fast", "--center", "152M", "--channel", "152M"},
         2,
         ""},
        {{"--iq", "capture.cu8", "--sample-rate", "240k", "--channel", "152M"}, 2, ""}};
    for (const Case& c : cases) {
        const CliResult result = RunCli(c.args, dir.path());
        EXPECT_EQ(result.status, c.status) << c.args[5];
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err);
        }
        EXPECT_EQ(SplitLines(result.err).size(), 1u) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "pelorand.log"));
    }
}

// A dongle whose clock runs 40 ppm fast puts every channel about 6 kHz low: --ppm 40 finds them
// there, and what the correction leaves (a few kHz either way) is tolerated.
TEST_F(IqCli, PpmFindsTheChannelsOfADongleWithAFrequencyError) {
    const auto heardAt = [](std::int64_t hz, double ppm) {
        return static_cast<double>(hz) / (1.0 + ppm * 1e-6) - static_cast<double>(hz);
    };
    const struct {
        double ppm;
        double residualHz;
    } cases[] = {{40, 0}, {40, 2500}, {40, -2500}, {-25, 1500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ppm) + " ppm, " + std::to_string(c.residualHz) + " Hz left");
        std::vector<Transmission> traffic = kTraffic;
        for (Transmission& t : traffic) t.errorHz = heardAt(t.channelHz, c.ppm) + c.residualHz;
        const std::vector<std::uint8_t> bytes =
            iqsignal::Encode(MakeIq(kRate, kCenter, 0.003, traffic), "cu8");
        std::ofstream(dir / "error.cu8", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        const CliResult result =
            RunCli({"--iq", "error.cu8", "--sample-rate", "240k", "--center", "152M", "--ppm",
                    std::to_string(static_cast<int>(c.ppm)), "--channel", "152.0125M", "--channel",
                    "151.9375M", "--json", "--no-log"},
                   dir.path());
        ASSERT_EQ(result.status, 0) << result.err;
        std::map<std::int64_t, std::string> textOn;
        for (const std::string& line : SplitLines(result.out)) {
            const nlohmann::json page = nlohmann::json::parse(line);
            EXPECT_FALSE(page["uncorrectable"].get<bool>()) << line;
            std::string text = page["text"].get<std::string>();
            while (!text.empty() && text.back() == ' ') text.pop_back();
            textOn[page["frequency"].get<std::int64_t>()] = text;
        }
        EXPECT_EQ(textOn, (std::map<std::int64_t, std::string>{{151937500, "911"},
                                                               {152012500, "ON 152.0125"}}));
    }
}

// rtl_sdr's output piped in decodes as the same IQ read from a file.
TEST_F(IqCli, ReadsIqFromStandardInput) {
    const std::vector<std::string> channels = {"--channel", "152.0125M", "--channel",
                                               "151.9375M", "--json",    "--no-log"};
    std::vector<std::string> piped = {"--iq",          "-",    "--iq-format", "cu8",
                                      "--sample-rate", "240k", "--center",    "152M"};
    piped.insert(piped.end(), channels.begin(), channels.end());
    const CliResult fromPipe = RunCli(piped, dir.path(), dir / "capture.cu8");
    ASSERT_EQ(fromPipe.status, 0) << fromPipe.err;
    EXPECT_EQ(fromPipe.err, "");
    const CliResult fromFile = Run(channels);
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    const auto records = [](const std::string& out) {
        std::vector<nlohmann::json> records;
        for (const std::string& line : SplitLines(out)) {
            nlohmann::json record = nlohmann::json::parse(line);
            record.erase("time");
            record.erase("source");
            records.push_back(record);
        }
        return records;
    };
    EXPECT_EQ(records(fromPipe.out).size(), 2u);
    EXPECT_EQ(records(fromPipe.out), records(fromFile.out));
    EXPECT_EQ(nlohmann::json::parse(SplitLines(fromPipe.out).at(0))["source"], "-");
    // Piped IQ is raw: a WAV header cannot be read from a pipe.
    piped[3] = "wav";
    const CliResult refused = RunCli(piped, dir.path(), dir / "capture.cu8");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "pelorand-cli: IQ on standard input is read raw: give --iq-format cu8, cs8, cs16 or "
              "cf32\n");
}

// A pipe that goes silent holds no stop: the pages of what came are shown, and the run ends at
// the signal as a recording cut short by one does.
TEST_F(IqCli, APipeThatGoesSilentDoesNotHoldAStop) {
    const std::string bytes = ReadWholeFile(dir / "capture.cu8");
    CliProcess cli({"--iq", "-", "--sample-rate", "240k", "--center", "152M", "--channel",
                    "152.0125M", "--json", "--no-log"},
                   dir.path(), {.stdinPipe = true});
    ASSERT_TRUE(cli.Started());
    ASSERT_TRUE(cli.WriteStdin({bytes.begin(), bytes.end()}));
    ASSERT_TRUE(cli.ReadUntil([](const std::string& out) {
        return out.find("ON 152.0125") != std::string::npos;
    })) << cli.Err();
    EXPECT_EQ(cli.StopWith(SIGTERM), 128 + SIGTERM);
    EXPECT_EQ(cli.Err(), "");
}

// An RTL2832U on this machine's USB (vendor 0bda, product 2832 or 2838).
bool DonglePluggedIn() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/bus/usb/devices", error)) {
        const std::string vendor = ReadWholeFile(entry.path() / "idVendor");
        const std::string product = ReadWholeFile(entry.path() / "idProduct");
        if (vendor.starts_with("0bda") &&
            (product.starts_with("2832") || product.starts_with("2838")))
            return true;
    }
    return false;
}

TEST_F(IqCli, AMissingDongleIsSaidInOneSentence) {
    if (DonglePluggedIn()) GTEST_SKIP() << "a dongle is plugged in";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--rtlsdr"}, "pelorand-cli: no RTL-SDR dongle found\n"},
        {{"--rtlsdr", "1", "--gain", "auto", "--ppm", "-12"},
         "pelorand-cli: no RTL-SDR dongle found\n"},
        {{"--rtlsdr", "SCANNER", "--gain", "40.2"}, "pelorand-cli: no RTL-SDR dongle found\n"}};
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        for (const char* more :
             {"--sample-rate", "2.4M", "--center", "466.05M", "--channels", "all"})
            args.push_back(more);
        const CliResult result = RunCli(args, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir / "pelorand.log"));
    }
    const struct {
        std::vector<std::string> args;
        std::string said;
    } usage[] = {{{"--rtlsdr", "--center", "466M", "--channels", "all"},
                  "--rtl-tcp and --rtlsdr need --sample-rate"},
                 {{"--rtlsdr", "--iq", "capture.cu8", "--sample-rate", "2.4M", "--center", "466M"},
                  "excludes"},
                 {{"--gain", "30", "test.wav"}, "--gain needs --rtl-tcp or --rtlsdr"}};
    for (const auto& u : usage) {
        const CliResult result = RunCli(u.args, dir.path());
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(u.said), std::string::npos) << result.err;
        EXPECT_EQ(SplitLines(result.err).size(), 1u) << result.err;
    }
}

// A live run goes on until it is stopped: the server holds its connection open after the stream.
TEST_F(IqCli, DecodesLiveFromRtlTcp) {
    testsupport::FakeRtlTcp server;
    server.ServeInTurn(testsupport::kRtlTcpGreeting,
                       {iqsignal::Encode(MakeIq(kRate, kCenter, 0.003, kTraffic), "cu8")},
                       {.bytesPerSecond = kLivePace, .holdLast = true});
    const std::string address = "127.0.0.1:" + std::to_string(server.port);
    CliProcess cli({"--rtl-tcp", address, "--sample-rate", "240k", "--center", "152M", "--gain",
                    "30", "--ppm", "2", "--channel", "152.0125M", "--json", "--no-log"},
                   dir.path(), {});
    ASSERT_TRUE(cli.Started());
    ASSERT_TRUE(cli.ReadUntil([](const std::string& out) { return out.ends_with("}\n"); }))
        << cli.Err();
    EXPECT_EQ(cli.StopWith(SIGINT), 0);
    server.Join();
    EXPECT_EQ(cli.Err(), "");
    const nlohmann::json page = nlohmann::json::parse(cli.out);
    EXPECT_EQ(page["frequency"], 152012500);
    EXPECT_EQ(page["text"], "ON 152.0125");
    EXPECT_EQ(page["source"], "rtl_tcp " + address);
    EXPECT_FALSE(page.contains("position"));
    ASSERT_EQ(server.commands.size(), 30u);
    // The ppm and the gain in tenths of a dB.
    EXPECT_EQ(std::vector<std::uint8_t>(server.commands.begin() + 5, server.commands.begin() + 10),
              (std::vector<std::uint8_t>{0x05, 0, 0, 0, 2}));
    EXPECT_EQ(std::vector<std::uint8_t>(server.commands.begin() + 20, server.commands.begin() + 25),
              (std::vector<std::uint8_t>{0x04, 0, 0, 0x01, 0x2C}));
}

// The server drops its client in the middle of a page and takes it back: the drop is said once,
// the cut page shown damaged, the pages after the reconnection decoded, and the drops counted at
// the end.
TEST_F(IqCli, ReconnectsToRtlTcpAfterADrop) {
    const DroppedTraffic traffic = TrafficCutByADrop(kRate, kCenter, 152012500);
    testsupport::FakeRtlTcp server;
    server.ServeInTurn(testsupport::kRtlTcpGreeting, {traffic.before, traffic.after},
                       {.bytesPerSecond = kLivePace, .holdLast = true});
    const std::string address = "127.0.0.1:" + std::to_string(server.port);
    CliProcess cli({"--rtl-tcp", address, "--sample-rate", "240k", "--center", "152M", "--channel",
                    "152.0125M", "--json", "--no-log"},
                   dir.path(), {});
    ASSERT_TRUE(cli.Started());
    ASSERT_TRUE(cli.ReadUntil([](const std::string& out) {
        return out.find("AFTER THE DROP") != std::string::npos;
    })) << cli.out
        << cli.Err();
    EXPECT_EQ(cli.StopWith(SIGINT), 0);
    server.Join();
    EXPECT_EQ(server.connections, 2);
    // Each connection got the settings.
    EXPECT_EQ(server.commands.size(), 60u);
    std::vector<std::pair<std::int64_t, bool>> pages;
    for (const std::string& line : SplitLines(cli.out)) {
        const nlohmann::json page = nlohmann::json::parse(line);
        EXPECT_EQ(page["frequency"], 152012500);
        pages.emplace_back(page["ric"].get<std::int64_t>(), page["uncorrectable"].get<bool>());
        if (!page["uncorrectable"].get<bool>()) {
            EXPECT_TRUE(page["text"] == "BEFORE THE DROP" || page["text"] == "AFTER THE DROP")
                << line;
        }
    }
    EXPECT_EQ(pages, (std::vector<std::pair<std::int64_t, bool>>{
                         {1110001, false}, {1110002, true}, {1110003, false}}));
    EXPECT_EQ(cli.Err(), "pelorand-cli: rtl_tcp at " + address +
                             " closed the connection; reconnecting\n"
                             "pelorand-cli: reconnected to rtl_tcp at " +
                             address +
                             "\n"
                             "pelorand-cli: the connection to rtl_tcp at " +
                             address + " dropped 1 time\n");
}

TEST_F(IqCli, ACaptureCutShortIsDecodedAndSaidSo) {
    std::ofstream(dir / "capture.cu8", std::ios::binary | std::ios::app).put('\x80');
    const CliResult result = Run({"--channel", "152.0125M", "--json", "--no-log"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("\"text\":\"ON 152.0125\""), std::string::npos);
    EXPECT_EQ(result.err,
              "pelorand-cli: the IQ file capture.cu8 holds an odd number of values: its last I has "
              "no Q (left out); the rest was decoded\n");
}

}  // namespace
