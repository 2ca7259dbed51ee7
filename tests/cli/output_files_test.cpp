// What pelorand-cli writes never costs the user a file, and what it prints cannot be turned against
// the reader: a log that would be the input, the archive, a link or no regular file is refused
// before anything is decoded; a log that fails part-way is said on stderr and in the exit status;
// an archive's rows, however hostile, give valid JSON and a terminal nothing but printable text.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "cli/archive_list.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/wave_writer.h"

namespace {

const std::string kTestWav = PELORAND_SOURCE_DIR "/test.wav";

// Runs pelorand-cli under a file-size limit of `limitKiB` (bash's ulimit -f), its stdout through
// a pipe so that only the files it writes itself are bound by it.
CliResult RunCliWithFileLimit(const std::vector<std::string>& args,
                              const std::filesystem::path& workDir, int limitKiB) {
    TempDir captured;
    std::string inner = "ulimit -f " + std::to_string(limitKiB) + "; " + ShellQuoted(PELORAND_CLI);
    for (const std::string& arg : args) inner += " " + ShellQuoted(arg);
    inner += " </dev/null 2>" + ShellQuoted((captured / "err").string());
    inner += "; echo $? >" + ShellQuoted((captured / "status").string());
    const std::string command =
        "cd " + ShellQuoted(workDir.string()) + " && bash -c " +
        ShellQuoted("(" + inner + ") | cat >" + ShellQuoted((captured / "out").string()));
    CliResult result;
    if (std::system(command.c_str()) != 0) return result;
    result.status = std::stoi(ReadWholeFile(captured / "status"));
    result.out = ReadWholeFile(captured / "out");
    result.err = ReadWholeFile(captured / "err");
    return result;
}

// Whether a byte that a terminal may act on is in the text, line ends apart: a C0 control or DEL,
// and any byte outside ASCII, or with `utf8` only a C1 control in its UTF-8 form.
bool HasTerminalControls(const std::string& text, bool utf8 = false) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
        if (byte >= 0x80 && !utf8) return true;
        const bool c1 =
            byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (c1) return true;
    }
    return false;
}

class OutputFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(kTestWav, work / "rec.wav");
        recording = ReadWholeFile(work / "rec.wav");
    }

    TempDir work;
    std::string recording;
};

// Named as the input by whatever path or link, as the archive or a file beside it, through a
// symbolic link, or as something that is not a regular file: the log is refused before the run
// with one line and status 1, and nothing is written anywhere.
TEST_F(OutputFilesTest, ALogThatWouldOverwriteSomethingIsRefusedBeforeTheRun) {
    ASSERT_EQ(RunCli({"--no-log", "--archive", "pages.db", "rec.wav"}, work.path()).status, 0);
    const std::string archive = ReadWholeFile(work / "pages.db");
    std::filesystem::create_hard_link(work / "rec.wav", work / "hard.wav");
    std::ofstream(work / "notes.txt") << "keep me";
    std::filesystem::create_symlink("notes.txt", work / "link.log");
    std::filesystem::create_symlink("rec.wav", work / "input.log");
    std::filesystem::create_symlink("nowhere.txt", work / "dangling.log");
    ASSERT_EQ(::mkfifo((work / "fifo.log").c_str(), 0644), 0);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--log", "rec.wav", "rec.wav"},
         "will not write the log file rec.wav: it is the input being decoded"},
        {{"--log", "./rec.wav", "rec.wav"},
         "will not write the log file ./rec.wav: it is the input being decoded"},
        {{"--log", (work / "rec.wav").string(), "rec.wav"},
         "will not write the log file " + (work / "rec.wav").string() +
             ": it is the input being decoded"},
        {{"--log", "hard.wav", "rec.wav"},
         "will not write the log file hard.wav: it is the input being decoded"},
        {{"--log", "rec.wav", "--enhanced", "--json", "rec.wav"},
         "will not write the log file rec.wav: it is the input being decoded"},
        {{"--log", "pages.db", "--archive", "pages.db", "rec.wav"},
         "will not write the log file pages.db: it is the archive"},
        {{"--log", "pages.db-wal", "--archive", "pages.db", "rec.wav"},
         "will not write the log file pages.db-wal: it is part of the archive"},
        // An archive not made yet is refused as well: it would be made where the log is.
        {{"--log", "new.db", "--archive", "./new.db", "rec.wav"},
         "will not write the log file new.db: it is the archive"},
        {{"--log", "link.log", "rec.wav"},
         "will not write the log file link.log: it is a symbolic link"},
        {{"--log", "input.log", "rec.wav"},
         "will not write the log file input.log: it is a symbolic link"},
        {{"--log", "dangling.log", "rec.wav"},
         "will not write the log file dangling.log: it is a symbolic link"},
        {{"--log", "fifo.log", "rec.wav"},
         "will not write the log file fifo.log: it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliResult result = RunCli(c.args, work.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "pelorand-cli: " + c.err + "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(ReadWholeFile(work / "rec.wav"), recording);
        EXPECT_EQ(ReadWholeFile(work / "notes.txt"), "keep me");
        EXPECT_EQ(ReadWholeFile(work / "pages.db"), archive);
    }
    EXPECT_FALSE(std::filesystem::exists(work / "nowhere.txt"));
    EXPECT_FALSE(std::filesystem::exists(work / "new.db"));
    EXPECT_FALSE(std::filesystem::exists(work / "pelorand.log"));
}

// A raw input redirected from a file is that file: the log is not written over it.
TEST_F(OutputFilesTest, ALogNamedAsTheFileOnStandardInputIsRefused) {
    const std::string command = "cd " + ShellQuoted(work.path().string()) + " && " +
                                ShellQuoted(PELORAND_CLI) +
                                " --log rec.wav - <rec.wav >out 2>err; echo $? >status";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadWholeFile(work / "status"), "1\n");
    EXPECT_EQ(ReadWholeFile(work / "err"),
              "pelorand-cli: will not write the log file rec.wav: it is the input being decoded\n");
    EXPECT_EQ(ReadWholeFile(work / "rec.wav"), recording);
}

// A folder named as the log is today's "cannot create" case: one warning, the pages, status 0.
TEST_F(OutputFilesTest, AFolderAsTheLogStaysAWarning) {
    std::filesystem::create_directory(work / "logs");
    const CliResult result = RunCli({"--log", "logs", "rec.wav"}, work.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "pelorand-cli: cannot create the log file logs: Is a directory; pages are shown but "
              "not logged\n");
    EXPECT_EQ(WithoutReceptionLines(result.out),
              WithoutReceptionLines(RunCli({"--no-log", "rec.wav"}, work.path()).out));
    EXPECT_EQ(ReadWholeFile(work / "rec.wav"), recording);
}

// A log that stops taking lines part-way (past a file-size limit here) is one line on stderr,
// with or without --json, and the run's status is 1; every page still reaches stdout.
TEST_F(OutputFilesTest, ALogThatFailsPartWayIsSaidOnStderrAndInTheStatus) {
    std::vector<pocsag::Page> pages;
    for (int i = 0; i < 24; ++i) {
        pages.push_back({.ric = static_cast<std::uint32_t>(100000 + i),
                         .coding = pocsag::Coding::Alphanumeric,
                         .text = "Page " + std::to_string(i) + " long enough to fill a log fast"});
    }
    const auto levels = pocsag::RenderLevels(
        pocsag::TransmissionBits(pocsag::Batches(pages)),
        {.sampleRate = 11025, .amplitude = 80, .leadSamples = 2000, .tailSamples = 3000});
    wave::WriteFile(work / "many.wav", wave::File({}, wave::EncodeLevels({}, {levels})));
    const std::string kErr =
        "pelorand-cli: cannot write the log file pages.log: File too large; pages are shown but "
        "the log is incomplete\n";
    const struct {
        std::vector<std::string> flags;
        std::ptrdiff_t errorLines;
    } cases[] = {
        {{"--json"}, 0},
        {{}, 1},
        {{"--enhanced", "--json"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flags));
        std::vector<std::string> args = c.flags;
        args.insert(args.end(), {"--log", "pages.log", "many.wav"});
        const CliResult result = RunCliWithFileLimit(args, work.path(), 1);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, kErr);
        const std::vector<std::string> lines = SplitLines(result.out);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.find("long enough to fill") != std::string::npos;
                                }),
                  24)
            << result.out;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Log file error: File too large"),
                  c.errorLines);
        const std::string log = ReadWholeFile(work / "pages.log");
        EXPECT_LE(log.size(), 1024u);
        EXPECT_TRUE(log.starts_with("Alphanummeric  RIC=100000  Data: Page 0 "));
    }
    // Without the limit the same runs succeed.
    const CliResult plain =
        RunCliWithFileLimit({"--json", "--log", "pages.log", "many.wav"}, work.path(), 1024);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
}

struct HostileRow {
    std::string source;
    std::optional<double> position;
    std::string type;
    std::string text;
};

void InsertRows(const std::filesystem::path& archive, const std::vector<HostileRow>& rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(archive.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO pages (received_ms, baud, ric, function, type, text, "
                                 "corrected_bits, damaged, source, position) "
                                 "VALUES (4102444800000, 512, 42, 3, ?, ?, 0, 0, ?, ?)",
                                 -1, &insert, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    for (const HostileRow& row : rows) {
        sqlite3_bind_text(insert, 1, row.type.data(), static_cast<int>(row.type.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, row.text.data(), static_cast<int>(row.text.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, row.source.data(), static_cast<int>(row.source.size()),
                          SQLITE_TRANSIENT);
        if (row.position) {
            sqlite3_bind_double(insert, 4, *row.position);
        } else {
            sqlite3_bind_null(insert, 4);
        }
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// Rows no Pelorand would write: huge and non-finite positions, control characters, NUL and
// invalid UTF-8. Each JSON line parses; the positions are numbers or absent; a UTF-8 file name
// stays itself; and the listing without --json puts no control byte on the terminal.
TEST_F(OutputFilesTest, HostileArchiveRowsGiveValidJsonAndPrintableLines) {
    ASSERT_EQ(RunCli({"--no-log", "--archive", "pages.db", "rec.wav"}, work.path()).status, 0);
    const std::string kControls = std::string("red \x1b[31m alarm\0 bell\x07 end\r\nnext", 32);
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<HostileRow> rows = {
        {"utf8-\xc3\xa9.wav", 1e308, "Alphanummeric", "huge"},
        {"bad-\xff.wav", inf, "Alphanummeric", "infinite"},
        {"csi-\xc2\x9b"
         "2J.wav",
         -inf, "Alphanummeric", "minus infinite"},
        {"esc-\x1b[2J.wav", std::nan(""), "Alphanummeric", "not a number"},
        {"zero.wav", -0.0, "Alphanummeric", "minus zero"},
        {"big.wav", 123456789012.34567, "Alphanummeric", "big"},
        {"none.wav", std::nullopt, "\x1b]0;title\x07", kControls},
        {"latin.wav", 1.5, "Alphanummeric", "caf\xe9 \xff\xfe \xc3"},
    };
    InsertRows(work / "pages.db", rows);

    const CliResult json = RunCli({"--archive", "pages.db", "--list", "--json"}, work.path());
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_FALSE(HasTerminalControls(json.out, true));
    const std::vector<std::string> lines = SplitLines(json.out);
    ASSERT_EQ(lines.size(), 3 + rows.size());
    // The rows come after the run's pages (they were received in 2100).
    std::vector<nlohmann::json> records;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        records.push_back(nlohmann::json::parse(lines[i]));
    }
    EXPECT_EQ(records[0]["source"], "utf8-\xc3\xa9.wav");
    // No recording lasts centuries: the archive's reader takes such a position as unknown.
    EXPECT_TRUE(lines[3].ends_with(",\"source\":\"utf8-\xc3\xa9.wav\"}"));
    // Not UTF-8: each byte as the Latin-1 character, as the page texts are.
    EXPECT_EQ(records[1]["source"], "bad-\xc3\xbf.wav");
    EXPECT_EQ(records[2]["source"],
              "csi-\xc2\x9b"
              "2J.wav");
    EXPECT_EQ(records[3]["source"], "esc-\x1b[2J.wav");
    for (std::size_t i : {0, 1, 2, 3, 5, 6}) EXPECT_FALSE(records[i].contains("position")) << i;
    EXPECT_TRUE(lines[7].ends_with(",\"position\":0.000}"));
    EXPECT_TRUE(lines[10].ends_with(",\"position\":1.500}"));
    EXPECT_EQ(records[6]["type"], "\x1b]0;title\x07");
    EXPECT_EQ(records[6]["text"], kControls);
    EXPECT_EQ(records[7]["text"], "caf\xc3\xa9 \xc3\xbf\xc3\xbe \xc3\x83");

    const CliResult view = RunCli({"--archive", "pages.db", "--list"}, work.path());
    ASSERT_EQ(view.status, 0) << view.err;
    EXPECT_FALSE(HasTerminalControls(view.out));
    const std::string shown = WithoutReceptionLines(view.out);
    EXPECT_NE(shown.find("\\x1b]0;title\\x07  RIC=42\n"
                         "Data: red \\x1b[31m alarm\\x00 bell\\x07 end\\x0d\\x0anext\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Data: caf\\xe9 \\xff\\xfe \\xc3\n"), std::string::npos) << shown;
    // The run's own pages are shown as the view shows them.
    EXPECT_TRUE(shown.starts_with("Alphanummeric  RIC=1234567\nData: Hello from Pelorand\n\n"))
        << shown;
}

// --since: an age too long for the clock lists everything; a date that does not exist is wrong
// usage.
TEST_F(OutputFilesTest, SinceSaturatesLongAgesAndRefusesImpossibleDates) {
    ASSERT_EQ(RunCli({"--no-log", "--archive", "pages.db", "rec.wav"}, work.path()).status, 0);
    for (const std::string since : {"9999999999999d", "99999999999999999999999999s", "0d"}) {
        SCOPED_TRACE(since);
        const CliResult result =
            RunCli({"--archive", "pages.db", "--list", "--json", "--since", since}, work.path());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(SplitLines(result.out).size(), since == "0d" ? 0u : 3u);
    }
    for (const std::string since : {"2026-02-31", "2026-02-29", "2026-04-31T10:00", "2026-13-01"}) {
        SCOPED_TRACE(since);
        const CliResult result =
            RunCli({"--archive", "pages.db", "--list", "--since", since}, work.path());
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("not a date, time or age: " + since), std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(ParseSince, DatesThatExistAndAgesOfAnyLength) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1765837805));
    constexpr std::int64_t kEverything = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::string text;
        std::optional<std::int64_t> since;
    } cases[] = {
        {"2028-02-29", 1835395200000},
        {"2026-12-31T23:59:59Z", 1798761599000},
        {"7d", 1765837805000 - 7 * 86400000LL},
        {"9999999999999d", kEverything},
        {"9223372036854775807s", kEverything},
        {"99999999999999999999999999m", kEverything},
        {"2026-02-31", std::nullopt},
        {"2026-02-29", std::nullopt},
        {"2026-06-31T12:00", std::nullopt},
        {"-5d", std::nullopt},
        {"+5d", std::nullopt},
        {"d", std::nullopt},
        {"5", std::nullopt},
        {"5w", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSince(c.text, now), c.since);
    }
}

}  // namespace
