// pelorand-cli --archive, run as a user runs it: a run's pages go to the archive as they go to
// stdout, --list gives them back (as the view's lines or the very JSON records of the run) through
// its filters, and an archive that cannot be used costs the run nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/cli/cli_runner.h"

namespace {

const std::string kTestWav = PELORAND_SOURCE_DIR "/test.wav";

// The tool as a user without write access to anything here: root may write every folder, so as
// root it runs as nobody (who may read the test's folder but write nothing in it).
CliResult RunCliWithoutWriteAccess(const std::vector<std::string>& args,
                                   const std::filesystem::path& workDir) {
    if (::geteuid() != 0) {
        ::chmod(workDir.c_str(), 0555);
        CliResult result = RunCli(args, workDir);
        ::chmod(workDir.c_str(), 0755);
        return result;
    }
    ::chmod(workDir.c_str(), 0755);
    std::string command = "cd " + ShellQuoted(workDir.string()) +
                          " && setpriv --reuid=65534 --regid=65534 --clear-groups " +
                          ShellQuoted(PELORAND_CLI);
    for (const std::string& arg : args) command += " " + ShellQuoted(arg);
    return RunCaptured(command + " </dev/null");
}

// Unblocks a named pipe's reader after a while, should the program under test open it after all:
// the test then fails instead of hanging.
class PipeWatchdog {
  public:
    explicit PipeWatchdog(std::filesystem::path pipe)
        : pipe_(std::move(pipe)), thread_([this] {
              std::unique_lock lock(mutex_);
              if (done_.wait_for(lock, std::chrono::seconds(30), [this] { return finished_; }))
                  return;
              const int fd = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK);
              if (fd >= 0) ::close(fd);
          }) {}
    ~PipeWatchdog() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

  private:
    std::filesystem::path pipe_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

class ArchiveCliTest : public ::testing::Test {
  protected:
    TempDir work;
};

TEST_F(ArchiveCliTest, ListGivesBackTheRunsJsonRecordsAndViewLines) {
    const CliResult run = RunCli({"--json", "--archive", "pages.db", kTestWav}, work.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const CliResult json = RunCli({"--archive", "pages.db", "--list", "--json"}, work.path());
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out, run.out);
    const std::vector<std::string> records = SplitLines(json.out);
    ASSERT_EQ(records.size(), 3u);
    double previous = -1.0;
    for (const std::string& line : records) {
        const auto record = nlohmann::json::parse(line);
        EXPECT_EQ(record["source"], kTestWav);
        EXPECT_GT(record["position"].get<double>(), previous);
        previous = record["position"].get<double>();
    }

    const CliResult view = RunCli({"--archive", "pages.db", "--list"}, work.path());
    EXPECT_EQ(view.status, 0);
    EXPECT_EQ(WithoutReceptionLines(view.out),
              "Alphanummeric  RIC=1234567\nData: Hello from Pelorand\n\n"
              "Nummeric  RIC=11111\nData: 0123456789 -U  \n\n"
              "Alphanummeric  RIC=273040\nData: Call the office, 555-0100\n\n");
    EXPECT_EQ(SplitLines(view.out).size(), 12u);
}

TEST_F(ArchiveCliTest, ListFilters) {
    ASSERT_EQ(RunCli({"--no-log", "--archive", "pages.db", kTestWav}, work.path()).status, 0);
    ASSERT_EQ(RunCli({"--no-log", "--archive", "pages.db", kTestWav}, work.path()).status, 0);
    const struct {
        std::vector<std::string> args;
        std::size_t records;
    } cases[] = {
        {{}, 6},
        {{"--ric", "11111"}, 2},
        {{"--ric", "99"}, 0},
        {{"--match", "office|Hello"}, 4},
        {{"--match", "^Call.*0100$", "--ric", "273040"}, 2},
        {{"--since", "1h"}, 6},
        {{"--since", "2000-01-01"}, 6},
        {{"--since", "2999-01-01T00:00:00Z"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"--archive", "pages.db", "--list", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = RunCli(args, work.path());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(SplitLines(result.out).size(), c.records) << result.out;
    }
}

// Whatever is wrong with the archive, the run prints and logs exactly what it would without it.
TEST_F(ArchiveCliTest, UnusableArchiveIsOneLineAndTheRunGoesOn) {
    const CliResult plain = RunCli({kTestWav}, work.path());
    ASSERT_EQ(plain.status, 0);
    const std::string log = ReadWholeFile(work / "pelorand.log");
    std::ofstream(work / "notes.txt") << std::string(3000, 'n');
    std::filesystem::create_directory(work / "folder");
    ASSERT_EQ(::mkfifo((work / "pipe").c_str(), 0600), 0);
    const PipeWatchdog watchdog(work / "pipe");
    const struct {
        std::string archive;
        std::string err;
    } cases[] = {
        {"notes.txt",
         "pelorand-cli: archive notes.txt: file is not a database; pages are not archived\n"},
        {"missing/pages.db",
         "pelorand-cli: archive missing/pages.db: unable to open database file; pages are not "
         "archived\n"},
        {"folder",
         "pelorand-cli: archive folder: is a directory, not a regular file; pages are not "
         "archived\n"},
        {"pipe",
         "pelorand-cli: archive pipe: is a named pipe, not a regular file; pages are not "
         "archived\n"},
        {"/dev/null",
         "pelorand-cli: archive /dev/null: is a device, not a regular file; pages are not "
         "archived\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const CliResult result = RunCli({"--archive", c.archive, kTestWav}, work.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(WithoutReceptionLines(result.out), WithoutReceptionLines(plain.out));
        EXPECT_EQ(ReadWholeFile(work / "pelorand.log"), log);
    }
    const CliResult list = RunCli({"--archive", "notes.txt", "--list"}, work.path());
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, "pelorand-cli: notes.txt: file is not a database\n");
    EXPECT_EQ(RunCli({"--archive", "none.db", "--list"}, work.path()).err,
              "pelorand-cli: none.db: unable to open database file\n");
    EXPECT_FALSE(std::filesystem::exists("/dev/null-journal"));
    const struct {
        std::string archive;
        std::string err;
    } listed[] = {
        {"folder", "pelorand-cli: folder: is a directory, not a regular file\n"},
        {"pipe", "pelorand-cli: pipe: is a named pipe, not a regular file\n"},
        {"/dev/null", "pelorand-cli: /dev/null: is a device, not a regular file\n"},
    };
    for (const auto& c : listed) {
        SCOPED_TRACE(c.archive);
        const CliResult result = RunCli({"--archive", c.archive, "--list"}, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

// Between runs the archive is one file: a copy of it alone, without the write-ahead log, lists
// every page; and no log or index file is left beside it.
TEST_F(ArchiveCliTest, ArchiveFileAloneHoldsEveryPageAfterARun) {
    const CliResult run =
        RunCli({"--no-log", "--json", "--archive", "pages.db", kTestWav}, work.path());
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(SplitLines(run.out).size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(work / "pages.db-wal"));
    EXPECT_FALSE(std::filesystem::exists(work / "pages.db-shm"));
    std::filesystem::create_directory(work / "copy");
    std::filesystem::copy_file(work / "pages.db", work / "copy/pages.db");
    const CliResult list = RunCli({"--archive", "copy/pages.db", "--list", "--json"}, work.path());
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, run.out);
}

// A folder the user cannot write, with no log index file in it: listed all the same (read as the
// archive file alone, which holds everything between runs).
TEST_F(ArchiveCliTest, ListsAnArchiveInAFolderItCannotWrite) {
    std::filesystem::create_directory(work / "shelf");
    const CliResult run =
        RunCli({"--no-log", "--json", "--archive", "shelf/pages.db", kTestWav}, work.path());
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(std::filesystem::exists(work / "shelf/pages.db-shm"));
    ::chmod((work / "shelf/pages.db").c_str(), 0444);
    ::chmod(work.path().c_str(), 0755);  // SQLite names the archive by its absolute path
    const CliResult list =
        RunCliWithoutWriteAccess({"--archive", "pages.db", "--list", "--json"}, work / "shelf");
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(list.out, run.out);
    EXPECT_FALSE(std::filesystem::exists(work / "shelf/pages.db-shm"));
    // A run cannot write it there, and says so. Its input is a copy the other user can read
    // wherever the sources are (a checkout in a private folder, say).
    std::filesystem::copy_file(kTestWav, work / "test.wav");
    const CliResult write = RunCliWithoutWriteAccess(
        {"--no-log", "--archive", "pages.db", (work / "test.wav").string()}, work / "shelf");
    EXPECT_EQ(write.status, 0);
    EXPECT_NE(write.err.find("pages are not archived"), std::string::npos) << write.err;
}

// A write-ahead log cut short (as a copy or a crash may leave it) loses pages: the listing lists
// what is left, then says so and ends with status 1; a run on it says so once and goes on.
TEST_F(ArchiveCliTest, DamagedWriteAheadLogIsSaid) {
    const std::filesystem::path path = work / "pages.db";
    ASSERT_EQ(RunCli({"--no-log", "--archive", "pages.db", kTestWav}, work.path()).status, 0);
    {
        // Pages committed one by one into a log that is never checkpointed.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        ASSERT_EQ(sqlite3_exec(raw, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(sqlite3_exec(raw,
                                   "INSERT INTO pages (received_ms, baud, ric, function, type, "
                                   "text, corrected_bits, damaged) SELECT received_ms + 1000, "
                                   "baud, ric, function, type, text, corrected_bits, damaged FROM "
                                   "pages ORDER BY id DESC LIMIT 1",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
        sqlite3_close(raw);
    }
    const std::uintmax_t whole = std::filesystem::file_size(work / "pages.db-wal");
    ASSERT_GT(whole, 40u * 4096);
    std::filesystem::resize_file(work / "pages.db-wal", whole / 2 + 100);
    const CliResult list = RunCli({"--archive", "pages.db", "--list", "--json"}, work.path());
    EXPECT_EQ(list.status, 1);
    const std::size_t kept = SplitLines(list.out).size();
    EXPECT_GT(kept, 3u);
    EXPECT_LT(kept, 43u);
    const std::string sentence = "the archive's write-ahead log is damaged; the pages in its last ";
    EXPECT_TRUE(list.err.starts_with("pelorand-cli: pages.db: " + sentence)) << list.err;
    EXPECT_TRUE(list.err.ends_with(" bytes are lost\n")) << list.err;
    EXPECT_EQ(SplitLines(list.err).size(), 1u);

    const CliResult run = RunCli({"--no-log", "--archive", "pages.db", kTestWav}, work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.starts_with("pelorand-cli: archive pages.db: " + sentence)) << run.err;
    EXPECT_EQ(SplitLines(run.err).size(), 1u);
    // The run's checkpoint made the archive whole again: what is left, and the run's pages.
    const CliResult after = RunCli({"--archive", "pages.db", "--list", "--json"}, work.path());
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(SplitLines(after.out).size(), kept + 3);
}

// What a hostile archive may hold: the text of the first page replaced.
void SetFirstText(const std::filesystem::path& archive, const std::string& text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(archive.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* update = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "UPDATE pages SET text = ?1 WHERE rowid = 1", -1, &update, nullptr),
        SQLITE_OK);
    sqlite3_bind_text(update, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
    sqlite3_finalize(update);
    sqlite3_close(db);
}

TEST_F(ArchiveCliTest, PathologicalMatchOnAHugeTextFinishes) {
    ASSERT_EQ(RunCli({"--no-log", "--archive", "pages.db", kTestWav}, work.path()).status, 0);
    SetFirstText(work / "pages.db", std::string(100000, 'a') + "\xE9");
    const struct {
        const char* pattern;
        std::size_t records;
    } cases[] = {
        {"(a|aa)*b", 0},        {"^(\\w+\\s?)*$", 0}, {"^(a+)+$", 0},
        {"a{1000}\\xE9$", 1},  // the whole text is read, its last byte as Latin-1
        {"office|Hello|^a", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const CliResult list = RunCli(
            {"--archive", "pages.db", "--list", "--json", "--match", c.pattern}, work.path());
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_EQ(list.err, "");
        EXPECT_EQ(SplitLines(list.out).size(), c.records);
    }
}

TEST_F(ArchiveCliTest, TooComplexAMatchIsRefusedInOneLine) {
    const std::string nested = std::string(20000, '(') + "a" + std::string(20000, ')');
    const struct {
        std::string pattern;
        std::string err;
    } cases[] = {
        {nested, "too long a pattern: more than 10000 characters"},
        // As long as one argument may be.
        {std::string(100000, 'a'), "too long a pattern: more than 10000 characters"},
        {std::string(101, '(') + std::string(101, ')'),
         "too complex a pattern: groups nested more than 100 deep"},
        {"(a)\\1", "not a regular expression: invalid escape sequence: \\1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.substr(0, 40));
        const CliResult list =
            RunCli({"--archive", "a.db", "--list", "--match", c.pattern}, work.path());
        EXPECT_EQ(list.status, 2);
        EXPECT_EQ(SplitLines(list.err).size(), 1u) << list.err;
        EXPECT_NE(list.err.find(c.err), std::string::npos) << list.err;
        EXPECT_FALSE(std::filesystem::exists(work / "a.db"));
    }
}

TEST_F(ArchiveCliTest, ListingOptionsNeedEachOther) {
    const std::vector<std::vector<std::string>> wrong = {
        {"--list"},
        {"--archive", "a.db", "--ric", "5"},
        {"--archive", "a.db", "--list", "--match", "("},
        {"--archive", "a.db", "--list", "--since", "yesterday"},
        {"--archive", "a.db", "--list", "test.wav"},
    };
    for (const auto& args : wrong) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CliResult result = RunCli(args, work.path());
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(SplitLines(result.err).size(), 1u) << result.err;
        EXPECT_FALSE(std::filesystem::exists(work / "a.db"));
    }
}

}  // namespace
