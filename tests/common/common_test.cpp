#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/format_timestamp.h"
#include "common/log_file.h"
#include "common/sample_sink_decorator.h"
#include "tests/support/child_checks.h"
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

// In a child process, so that the limit binds nothing else: a write past a file-size limit.
[[noreturn]] void WritePastAFileSizeLimit(const std::string& path) {
    ChildChecks checks;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 16;
    checks.Expect(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "the limit is set");
    LogFile log;
    checks.Expect(!log.Create(path), "the log is created");
    const auto written = log.WriteLine("Alphanummeric  RIC=8  Data: x");
    checks.Expect(written == std::optional<std::string>("File too large"),
                  "the write fails with the system's reason: " + written.value_or("none"));
    checks.End();
}

// A write that fails part-way gives the system's reason.
TEST_F(LogFileTest, AFailedWriteCarriesTheSystemsReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(WritePastAFileSizeLimit((dir / "pelorand.log").string()),
                ::testing::ExitedWithCode(0), "");
}

// The log is never written over anything but a regular file that is not kept: what Create refuses
// (and Refusal names without creating anything) is left byte for byte as it was.
TEST_F(LogFileTest, RefusesKeptFilesLinksAndWhatIsNotARegularFile) {
    const auto input = dir / "rec.wav";
    const std::string kInput = "RIFF and a recording";
    std::ofstream(input) << kInput;
    std::filesystem::create_hard_link(input, dir / "hard.wav");
    std::filesystem::create_symlink(input, dir / "link.log");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.log");
    ASSERT_EQ(::mkfifo((dir / "fifo.log").c_str(), 0644), 0);
    const std::vector<KeptFile> kept = {{input.string(), "the input being decoded"},
                                        {(dir / "pages.db").string(), "the archive"}};
    struct Case {
        std::filesystem::path log;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {input, "it is the input being decoded"},
        {dir / "." / "rec.wav", "it is the input being decoded"},
        {dir / "hard.wav", "it is the input being decoded"},
        // Not there yet, but it would be the archive.
        {dir / "pages.db", "it is the archive"},
        {dir / "link.log", "it is a symbolic link"},
        {dir / "dangling.log", "it is a symbolic link"},
        {dir / "fifo.log", "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log.string());
        EXPECT_EQ(LogFile::Refusal(c.log.string(), kept), c.reason);
        LogFile log;
        EXPECT_EQ(log.Create(c.log.string(), kept), c.reason);
        EXPECT_FALSE(log.IsOpen());
    }
    EXPECT_EQ(ReadFile(input), kInput);
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    EXPECT_FALSE(std::filesystem::exists(dir / "pages.db"));

    // A new file, another regular file and a character device are fine; a directory fails with
    // the system's words.
    EXPECT_EQ(LogFile::Refusal((dir / "new.log").string(), kept), std::nullopt);
    EXPECT_EQ(LogFile::Refusal("/dev/null", kept), std::nullopt);
    LogFile log;
    EXPECT_EQ(log.Create((dir / "new.log").string(), kept), std::nullopt);
    EXPECT_EQ(LogFile::Refusal(dir.string(), kept), std::nullopt);
    EXPECT_EQ(log.Create(dir.string(), kept), "Is a directory");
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
