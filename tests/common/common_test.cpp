#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/format_timestamp.h"
#include "common/log_file.h"
#include "common/sample_sink_decorator.h"
#include "tests/support/recording_sink.h"

namespace {

std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute,
                                                int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FormatTimestamp, DateBlankTimeAndNoTimeAtMidnight) {
    const std::locale c = std::locale::classic();
    EXPECT_EQ(FormatTimestamp(LocalTime(2026, 12, 15, 22, 30, 5), c), "12/15/26 22:30:05");
    EXPECT_EQ(FormatTimestamp(LocalTime(2026, 12, 15, 0, 0, 1), c), "12/15/26 00:00:01");
    EXPECT_EQ(FormatTimestamp(LocalTime(2026, 12, 15, 0, 0, 0), c), "12/15/26");
}

TEST(FormatTimestamp, TimestamperUsesItsInjectedClock) {
    int calls = 0;
    Timestamper clock(
        [&] {
            ++calls;
            return LocalTime(2027, 1, 2, 3, 4, 5);
        },
        std::locale::classic());
    EXPECT_EQ(clock.FormatTimestamp(), "01/02/27 03:04:05");
    EXPECT_EQ(calls, 1);
}

class LogFileTest : public ::testing::Test {
  protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("pelorand-log-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(LogFileTest, CreateCutsTheFileAndLinesEndInCrLfAtOnce) {
    const auto path = dir / "pelorand.log";
    std::ofstream(path) << "old content\n";
    LogFile log;
    ASSERT_FALSE(log.Create(path.string()));
    EXPECT_EQ(ReadFile(path), "");
    ASSERT_FALSE(log.WriteLine("Nummeric  RIC=42  Data: 00000"));
    // Written through: readable before the file is closed.
    EXPECT_EQ(ReadFile(path), "Nummeric  RIC=42  Data: 00000\r\n");
    ASSERT_FALSE(log.WriteLine(""));
    log.Close();
    EXPECT_EQ(ReadFile(path), "Nummeric  RIC=42  Data: 00000\r\n\r\n");
}

TEST_F(LogFileTest, FailuresCarryTheSystemsReason) {
    LogFile log;
    const auto created = log.Create((dir / "missing" / "pelorand.log").string());
    ASSERT_TRUE(created);
    EXPECT_EQ(*created, "No such file or directory");
    EXPECT_FALSE(log.IsOpen());
    EXPECT_TRUE(log.WriteLine("x"));

    ASSERT_FALSE(log.Create("/dev/full"));
    const auto written = log.WriteLine("Alphanummeric  RIC=8  Data: x");
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, "No space left on device");
}

// A stage between a source and the decoder that overrides nothing passes every call on, in order.
TEST(SampleSinkDecorator, PassesEveryCallOn) {
    RecordingSink next;
    next.wholeInput = true;
    SampleSinkDecorator stage(next);
    const std::vector<std::uint8_t> block(10, 128);
    stage.SetSampleRate(22050);
    stage.ProcessBuffer({block.data(), block.size()});
    stage.ProcessBuffer({block.data(), 4});
    stage.EndOfInput();
    EXPECT_TRUE(stage.decodesWholeInput());
    EXPECT_EQ(next.order, "rbb");
    EXPECT_EQ(next.rates, std::vector<std::int32_t>{22050});
    EXPECT_EQ(next.blocks.back().size(), 4u);
    EXPECT_EQ(next.ends, 1);
}

}  // namespace
