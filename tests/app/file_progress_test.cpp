// A file run tells how far into the recording it is: the percentage when the recording's length is
// known, the time into it otherwise; the status bar shows it while the run lasts.
#include "app/main/file_progress.h"

#include <QStatusBar>
#include <fstream>
#include <optional>
#include <thread>
#include <utility>

#include "app/main/run_status.h"
#include "sources/audio_length.h"
#include "tests/app/app_fixture.h"
#include "tests/support/recording_sink.h"

namespace apptest {
namespace {

TEST(FileProgress, PassesEverySampleOnAndReportsHowFarTheRunIs) {
    RecordingSink decoder;
    std::vector<std::pair<double, std::optional<double>>> shown;
    FileProgress progress(
        decoder,
        [&](double seconds, std::optional<double> fraction) {
            shown.emplace_back(seconds, fraction);
        },
        std::chrono::milliseconds(0));
    const std::vector<std::uint8_t> block(1000, 128);
    for (const std::optional<double> length :
         {std::optional<double>(4.0), std::optional<double>()}) {
        shown.clear();
        decoder.Clear();
        progress.StartFile(length);
        progress.SetSampleRate(1000);
        for (int i = 0; i < 4; ++i) progress.ProcessBuffer({block.data(), block.size()});
        EXPECT_EQ(decoder.rates, std::vector<std::int32_t>{1000});
        EXPECT_EQ(decoder.order, "rbbbb");
        ASSERT_EQ(shown.size(), 4u);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_DOUBLE_EQ(shown[i].first, static_cast<double>(i + 1));
            if (length) {
                EXPECT_DOUBLE_EQ(shown[i].second.value_or(-1), (i + 1) / 4.0);
            } else {
                EXPECT_FALSE(shown[i].second.has_value());
            }
        }
    }
}

TEST(FileProgress, ReportsAtMostOnceAnIntervalAndNeverPastTheEnd) {
    RecordingSink decoder;
    decoder.keepBlocks = false;
    int reports = 0;
    std::optional<double> last;
    FileProgress progress(decoder, [&](double, std::optional<double> fraction) {
        ++reports;
        last = fraction;
    });
    // A length shorter than what comes (a header that undercounts) still ends at 100%.
    progress.StartFile(0.5);
    progress.SetSampleRate(11025);
    const std::vector<std::uint8_t> block(1102, 128);
    for (int i = 0; i < 1000; ++i) progress.ProcessBuffer({block.data(), block.size()});
    EXPECT_LE(reports, 1);  // a run of a few milliseconds
    std::this_thread::sleep_for(FileProgress::kInterval);
    progress.ProcessBuffer({block.data(), block.size()});
    EXPECT_EQ(last, 1.0);
}

TEST(RunStatus, ShowsAFileRunsProgressWhileItRuns) {
    QStatusBar bar;
    RunStatus status(bar);
    status.SetInput("night.wav");
    status.RunStarted();
    const struct {
        double seconds;
        std::optional<double> fraction;
        QString shown;
    } cases[] = {
        {75.4, 0.426, "night.wav \u2013 running 42%, 0 pages"},
        {75.4, std::nullopt, "night.wav \u2013 running 1:15, 0 pages"},
        {3725.0, std::nullopt, "night.wav \u2013 running 1:02:05, 0 pages"},
        {9.0, 1.0, "night.wav \u2013 running 100%, 0 pages"},
    };
    for (const auto& c : cases) {
        status.SetProgress(c.seconds, c.fraction);
        EXPECT_EQ(status.text(), c.shown);
    }
    status.RunEnded();
    EXPECT_EQ(status.text(), "night.wav");
}

TEST(AudioFileSeconds, TellsARecordingsLengthOrNothing) {
    WorkingDirectory directory;
    WriteWave("half.wav", std::vector<std::uint8_t>(5512, 128), 11025);
    std::ofstream("notes.txt") << "hello";
    EXPECT_NEAR(AudioFileSeconds("half.wav").value_or(0), 0.5, 0.001);
    // Any format the file readers take: the FLAC of a recording lasts as long as its WAV.
    const std::string real = PELORAND_RECORDINGS "/real/";
    const std::optional<double> wav = AudioFileSeconds(real + "pocsag1200_offair_s16_22050.wav");
    ASSERT_TRUE(wav.has_value());
    EXPECT_GT(*wav, 1.0);
    EXPECT_NEAR(AudioFileSeconds(real + "pocsag1200_offair.flac").value_or(0), *wav, 0.001);
    EXPECT_EQ(AudioFileSeconds("notes.txt"), std::nullopt);
    EXPECT_EQ(AudioFileSeconds("nosuch.wav"), std::nullopt);
}

}  // namespace
}  // namespace apptest
