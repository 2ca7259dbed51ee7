// pelorand-cli --archive, run as a user runs it: a run's pages go to the archive as they go to
// stdout, --list gives them back (as the view's lines or the very JSON records of the run) through
// its filters, and an archive that cannot be used costs the run nothing else.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/cli/cli_runner.h"

namespace {

const std::string kTestWav = PELORAND_SOURCE_DIR "/test.wav";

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
         "pelorand-cli: archive folder: unable to open database file; pages are not archived\n"},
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
