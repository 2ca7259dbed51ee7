// The run session: the page path from the decoder through the filters and the fan-out to the
// front end's sinks, the view and the log; the log made at Start or with the first samples; the
// archive per run or kept open.
#include "session/run_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/pocsag_encoder.h"
#include "tests/support/recorded_lines.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<pocsag::Page> kPages = {
    {.ric = 1234567, .coding = pocsag::Coding::Alphanumeric, .text = "Session page"},
    {.ric = 11111, .coding = pocsag::Coding::Numeric, .text = "0123"}};

struct Kept {
    std::string source;
    double position;
    std::string text;
};

class KeepPages final : public PageSink {
  public:
    void Accept(const PageRecord& page) override {
        pages.push_back({std::string(page.source), page.position, std::string(page.text)});
    }
    std::vector<Kept> pages;
};

// Every report as one line: "<what> <path or url>: <reason>".
class ReportLines final : public SessionReports {
  public:
    void LogNotCreated(const std::string& path, const std::string& reason) override {
        lines("log " + path + ": " + reason);
    }
    void ArchiveNotOpened(const std::string& path, const std::string& reason) override {
        lines("open " + path + ": " + reason);
    }
    void ArchiveDamaged(const std::string& path, const std::string& reason) override {
        lines("damaged " + path + ": " + reason);
    }
    void ArchiveNotWritten(const std::string& path, const std::string& reason) override {
        lines("write " + path + ": " + reason);
    }
    void ArchiveNotClosed(const std::string& path, const std::string& reason) override {
        lines("close " + path + ": " + reason);
    }
    void MqttUrlRefused(const std::string& url, const std::string& reason) override {
        lines("url " + url + ": " + reason);
    }
    void MqttTrouble(const std::string& reason) override { lines("mqtt " + reason); }
    void MqttNotDelivered(const std::string& url, const std::string& reason) override {
        lines("undelivered " + url + ": " + reason);
    }
    RecordedLines lines;
};

class RunSessionTest : public ::testing::Test {
  protected:
    void Feed() {
        const auto samples = pocsag::TransmitU8(kPages);
        session.input().SetSampleRate(11025);
        for (std::size_t at = 0; at < samples.size(); at += 1102) {
            session.input().ProcessBuffer(
                {samples.data() + at, std::min<std::size_t>(1102, samples.size() - at)});
        }
    }

    TempDir dir;
    RecordingView view;
    NullLevelMeter meter;
    DecoderOptions options;
    ReportLines reports;
    KeepPages front;
    RunSession session{view, meter, options, reports, {&front}, FixedClock()};
};

TEST_F(RunSessionTest, PagesCarryTheSourceAndAPositionOnlyInARecording) {
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recording" : "live");
        front.pages.clear();
        session.Configure({.logPath = std::nullopt});
        session.Start({recording ? "night.wav" : "default recording device", recording});
        Feed();
        session.Stop();
        ASSERT_EQ(front.pages.size(), kPages.size());
        for (std::size_t i = 0; i < kPages.size(); ++i) {
            EXPECT_EQ(front.pages[i].text.substr(0, kPages[i].text.size()), kPages[i].text);
            EXPECT_EQ(front.pages[i].source, recording ? "night.wav" : "default recording device");
            if (recording) {
                EXPECT_GT(front.pages[i].position, 0.0);
            } else {
                EXPECT_LT(front.pages[i].position, 0.0);
            }
        }
    }
    EXPECT_TRUE(reports.lines.Lines().empty());
}

// The front end's sinks come first, then the view's lines and the log's line of the same page.
TEST_F(RunSessionTest, TheViewAndTheLogAreSinksBehindTheFanOut) {
    const auto log = dir / "pelorand.log";
    session.Configure({.logPath = log.string()});
    session.Start({"night.wav", true});
    Feed();
    session.Stop();
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "Alphanummeric  RIC=1234567  Data: Session page\r\n"
              "Nummeric  RIC=11111  Data: 0123 \r\n");
    EXPECT_EQ(front.pages.size(), 2u);
    EXPECT_EQ(std::count(view.lines.begin(), view.lines.end(), "Data: Session page"), 1);
}

// Made with the first samples, an input that cannot be opened leaves the log as it was; an input
// that opened but held nothing still leaves an empty one.
TEST_F(RunSessionTest, ALogMadeWithTheFirstSamplesWaitsForThem) {
    const auto log = dir / "pelorand.log";
    session.Configure({.logPath = log.string(), .logOnFirstSamples = true});
    session.Start({"night.wav", true});
    EXPECT_FALSE(std::filesystem::exists(log));
    session.EnsureLogCreated();
    EXPECT_TRUE(std::filesystem::exists(log));
    session.Stop();

    std::filesystem::remove(log);
    session.Start({"night.wav", true});
    Feed();
    EXPECT_TRUE(std::filesystem::exists(log));
    session.Stop();

    session.Configure(
        {.logPath = (dir / "missing" / "pelorand.log").string(), .logOnFirstSamples = true});
    session.Start({"night.wav", true});
    Feed();
    session.Stop();
    ASSERT_EQ(reports.lines.Lines().size(), 1u);
    EXPECT_EQ(reports.lines.Lines()[0].rfind("log " + (dir / "missing").string(), 0), 0u);
}

// A log that would be the input or the archive is reported as a log that cannot be created, at
// Start as with the first samples; the file is left as it was and the pages still come.
TEST_F(RunSessionTest, ALogThatWouldBeTheInputOrTheArchiveIsNotCreated) {
    const auto input = dir / "night.wav";
    std::ofstream(input) << "RIFF and the night's recording";
    const struct {
        std::filesystem::path log;
        std::string reason;
    } cases[] = {
        {input, "it is the input being decoded"},
        {dir / "pages.db", "it is the archive"},
        {dir / "pages.db-journal", "it is part of the archive"},
    };
    for (const bool onFirstSamples : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.log.string() + (onFirstSamples ? " with the first samples" : ""));
            const std::size_t before = reports.lines.Lines().size();
            front.pages.clear();
            session.Configure({.logPath = c.log.string(),
                               .logOnFirstSamples = onFirstSamples,
                               .archivePath = (dir / "pages.db").string()});
            const RunSource source{input.string(), true};
            EXPECT_EQ(session.LogRefusal(source), c.reason);
            session.Start(source);
            Feed();
            session.Stop();
            const std::vector<std::string> lines = reports.lines.Lines();
            EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before),
                                               lines.end()),
                      std::vector<std::string>{"log " + c.log.string() + ": " + c.reason});
            EXPECT_EQ(front.pages.size(), kPages.size());
            std::ifstream in(input, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str(), "RIFF and the night's recording");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "pages.db-journal"));
}

// Opened per run, the archive is closed by Stop; kept open, it outlives the run until closed.
TEST_F(RunSessionTest, TheArchiveIsOpenedPerRunOrKeptOpen) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept open" : "per run");
        session.Configure({.logPath = std::nullopt,
                           .archivePath = (dir / "pages.sqlite").string(),
                           .keepOutputsOpen = keep});
        session.Start({"night.wav", true});
        EXPECT_TRUE(session.archiveOpen());
        Feed();
        session.Stop();
        EXPECT_EQ(session.archiveOpen(), keep);
        session.CloseArchive();
        EXPECT_FALSE(session.archiveOpen());
    }
    session.Configure({.logPath = std::nullopt, .mqttUrl = "http://nowhere"});
    session.Start({"night.wav", true});
    EXPECT_FALSE(session.mqttRunning());
    session.Stop();
    ASSERT_EQ(reports.lines.Lines().size(), 1u);
    EXPECT_EQ(reports.lines.Lines()[0].rfind("url http://nowhere: ", 0), 0u);
}

}  // namespace
