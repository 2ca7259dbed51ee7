// The SQLite archive on real files on disk: every page with all its fields, back out through the
// reader's filters; an older archive upgraded in place; two writers on one archive; and what
// happens with a file that is not a database, a newer archive, a read-only file, and a lock held
// by another program.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "decoder/page_format.h"
#include "decoder/page_json.h"
#include "outputs/archive_files.h"
#include "outputs/archive_reader.h"
#include "outputs/archive_schema.h"
#include "outputs/page_archive.h"
#include "outputs/sqlite_handle.h"
#include "tests/support/eventually.h"
#include "tests/support/recorded_lines.h"
#include "tests/support/temp_dir.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

PageRecord Page(std::int32_t ric, std::string_view text, std::int64_t ms = 1781563805000) {
    PageRecord page;
    page.received = system_clock::time_point(milliseconds(ms));
    page.bitRate = 1200;
    page.ric = ric;
    page.function = 3;
    page.type = "Alphanummeric";
    page.text = text;
    page.correctedBits = 2;
    page.damaged = true;
    return page;
}

PageRecord From(PageRecord page, std::string_view source, double position) {
    page.source = source;
    page.position = position;
    return page;
}

std::vector<ArchivedPage> ReadAll(const std::filesystem::path& path,
                                  const ArchiveFilter& filter = ArchiveFilter()) {
    std::vector<ArchivedPage> pages;
    const auto failure = ReadArchive(path.string(), filter,
                                     [&](const ArchivedPage& page) { pages.push_back(page); });
    EXPECT_FALSE(failure) << *failure;
    return pages;
}

PageRecord Flex(std::int32_t capcode, std::string_view text, int cycle, int frame, int group,
                bool incomplete) {
    PageRecord page = Page(capcode, text);
    page.protocol = Protocol::kFlex;
    page.bitRate = 6400;
    page.mode = "FLEX 6400/4";
    page.function = 0;
    page.type = "Alphanumeric";
    page.cycle = cycle;
    page.frame = frame;
    page.group = group;
    page.incomplete = incomplete;
    page.damaged = incomplete;
    return page;
}

ArchiveFilter Filter(std::optional<std::int32_t> ric,
                     std::optional<std::int64_t> sinceMs = std::nullopt,
                     const char* pattern = nullptr,
                     std::optional<std::size_t> newest = std::nullopt) {
    ArchiveFilter filter;
    filter.ric = ric;
    filter.sinceMs = sinceMs;
    std::string problem;
    if (pattern != nullptr) {
        filter.match = TextPattern::Compile(pattern, TextPattern::Letters::kExact,
                                            TextPattern::Bytes::kLatin1, problem);
        EXPECT_TRUE(filter.match) << problem;
    }
    filter.newest = newest;
    return filter;
}

ArchiveSettings Quick(milliseconds commitEvery, std::size_t batchPages, milliseconds busyTimeout) {
    ArchiveSettings settings;
    settings.commitEvery = commitEvery;
    settings.batchPages = batchPages;
    settings.busyTimeout = busyTimeout;
    return settings;
}

void Sql(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    const SqliteDb db(raw);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
}

// An empty archive of an older version, as that version of the program made it.
void MakeArchiveAt(const std::filesystem::path& path, int version) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    const SqliteDb db(raw);
    ASSERT_FALSE(archive::Upgrade(db.get(), version));
}

std::optional<int> VersionOf(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    const SqliteDb db(raw);
    std::string error;
    return archive::SchemaVersion(db.get(), error);
}

TEST(PageArchive, KeepsEveryFieldOfEveryPageAndTextsAsTheyAre) {
    TempDir dir;
    const std::string hostile = "'); DROP TABLE pages; --\x01\xE9\"";
    {
        PageArchive archive([](const std::string& reason) { FAIL() << reason; });
        ASSERT_FALSE(archive.Open((dir / "pages.db").string()));
        archive.Accept(From(Page(1234567, "Hello"), "/recordings/a.flac", 12.5));
        archive.Accept(Page(42, hostile, 1781563806000));
        EXPECT_FALSE(archive.Close());
        EXPECT_EQ(archive.written(), 2u);
    }
    const std::vector<ArchivedPage> pages = ReadAll(dir / "pages.db");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].receivedMs, 1781563805000);
    EXPECT_EQ(pages[0].bitRate, 1200);
    EXPECT_EQ(pages[0].ric, 1234567);
    EXPECT_EQ(pages[0].function, 3);
    EXPECT_EQ(pages[0].type, "Alphanummeric");
    EXPECT_EQ(pages[0].text, "Hello");
    EXPECT_EQ(pages[0].correctedBits, 2);
    EXPECT_TRUE(pages[0].damaged);
    EXPECT_EQ(pages[0].source, "/recordings/a.flac");
    EXPECT_EQ(pages[0].position, 12.5);
    EXPECT_EQ(pages[1].text, hostile);
    EXPECT_EQ(pages[1].source, "");
    EXPECT_LT(pages[1].position, 0.0);
}

// FLEX pages keep their protocol, mode, cycle, frame, group and fragment state; a POCSAG page
// beside them has none of these. A long capcode at the top of its range fits the RIC column.
TEST(PageArchive, KeepsTheFlexFieldsOfAFlexPage) {
    TempDir dir;
    {
        PageArchive archive([](const std::string& reason) { FAIL() << reason; });
        ASSERT_FALSE(archive.Open((dir / "pages.db").string()));
        archive.Accept(Flex(1075810303, "joined", 14, 127, 2029583, true));
        archive.Accept(Flex(123456, "no frame word", -1, -1, 0, false));
        archive.Accept(Page(42, "pocsag"));
        EXPECT_FALSE(archive.Close());
    }
    const std::vector<ArchivedPage> pages = ReadAll(dir / "pages.db");
    ASSERT_EQ(pages.size(), 3u);
    const struct {
        Protocol protocol;
        std::int32_t ric;
        std::string mode;
        std::int32_t cycle, frame, group;
        bool incomplete;
    } expected[] = {{Protocol::kFlex, 1075810303, "FLEX 6400/4", 14, 127, 2029583, true},
                    {Protocol::kFlex, 123456, "FLEX 6400/4", -1, -1, 0, false},
                    {Protocol::kPocsag, 42, "", -1, -1, 0, false}};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].protocol, expected[i].protocol);
        EXPECT_EQ(pages[i].ric, expected[i].ric);
        EXPECT_EQ(pages[i].mode, expected[i].mode);
        EXPECT_EQ(pages[i].cycle, expected[i].cycle);
        EXPECT_EQ(pages[i].frame, expected[i].frame);
        EXPECT_EQ(pages[i].group, expected[i].group);
        EXPECT_EQ(pages[i].incomplete, expected[i].incomplete);
    }
    EXPECT_EQ(pages[0].bitRate, 6400);
    EXPECT_EQ(pages[0].type, "Alphanumeric");
    // The stored page shows as the decoder showed it.
    const Timestamper clock;
    const PageRecord decoded = Flex(1075810303, "joined", 14, 127, 2029583, true);
    EXPECT_EQ(PageViewLines(pages[0].Record(), clock), PageViewLines(decoded, clock));
    EXPECT_EQ(PageJson(pages[0].Record()), PageJson(decoded));
}

// A page is on disk within the commit interval, while the writer is still open: another
// connection sees it without any Close.
TEST(PageArchive, CommitsWhileOpenWithoutWaitingForTheEnd) {
    TempDir dir;
    PageArchive archive([](const std::string& reason) { FAIL() << reason; });
    ASSERT_FALSE(archive.Open((dir / "pages.db").string()));
    archive.Accept(Page(7, "soon"));
    ASSERT_TRUE(Eventually([&] { return archive.written() >= 1; }));
    EXPECT_EQ(ReadAll(dir / "pages.db").size(), 1u);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "pages.db").c_str(), &raw), SQLITE_OK);
    const SqliteDb db(raw);
    const SqliteStatement mode = Prepare(db.get(), "PRAGMA journal_mode");
    ASSERT_EQ(sqlite3_step(mode.get()), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0)), "wal");
}

// The window's runs: one archive object opened at every Start and closed at every Stop.
TEST(PageArchive, OneWriterForRunAfterRunAppends) {
    TempDir dir;
    PageArchive archive([](const std::string& reason) { FAIL() << reason; });
    for (int run = 0; run < 3; ++run) {
        ASSERT_FALSE(archive.Open((dir / "pages.db").string()));
        ASSERT_FALSE(archive.Open((dir / "pages.db").string()));  // open again: the same run
        archive.Accept(Page(run, "run " + std::to_string(run)));
        EXPECT_FALSE(archive.Close());
    }
    std::vector<std::string> texts;
    for (const ArchivedPage& page : ReadAll(dir / "pages.db")) texts.push_back(page.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"run 0", "run 1", "run 2"}));
}

TEST(ArchiveReader, FiltersByRicTimeAndPatternOldestFirst) {
    TempDir dir;
    {
        PageArchive archive([](const std::string& reason) { FAIL() << reason; });
        ASSERT_FALSE(archive.Open((dir / "pages.db").string()));
        // Out of order on purpose: the listing sorts by reception time.
        archive.Accept(Page(100, "FIRE station 3", 3000));
        archive.Accept(Page(200, "test call", 1000));
        archive.Accept(Page(100, "fire alarm", 2000));
        archive.Accept(Page(100, "x' OR 1=1 --", 4000));
        ASSERT_FALSE(archive.Close());
    }
    const struct {
        ArchiveFilter filter;
        std::vector<std::string> texts;
    } cases[] = {
        {Filter(std::nullopt), {"test call", "fire alarm", "FIRE station 3", "x' OR 1=1 --"}},
        {Filter(100), {"fire alarm", "FIRE station 3", "x' OR 1=1 --"}},
        {Filter(300), {}},
        {Filter(std::nullopt, 2500), {"FIRE station 3", "x' OR 1=1 --"}},
        {Filter(std::nullopt, std::nullopt, "[Ff][Ii][Rr][Ee]"), {"fire alarm", "FIRE station 3"}},
        {Filter(std::nullopt, std::nullopt, "^fire"), {"fire alarm"}},
        {Filter(100, 2500, "station"), {"FIRE station 3"}},
        {Filter(std::nullopt, std::nullopt, "' OR 1=1"), {"x' OR 1=1 --"}},
        // The newest few, still oldest first, after the other filters.
        {Filter(std::nullopt, std::nullopt, nullptr, 2), {"FIRE station 3", "x' OR 1=1 --"}},
        {Filter(std::nullopt, std::nullopt, nullptr, 10),
         {"test call", "fire alarm", "FIRE station 3", "x' OR 1=1 --"}},
        {Filter(std::nullopt, std::nullopt, nullptr, 0), {}},
        {Filter(100, std::nullopt, "[Ff][Ii][Rr][Ee]", 1), {"FIRE station 3"}},
        {Filter(std::nullopt, 1500, "fire", 5), {"fire alarm"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::vector<std::string> texts;
        for (const ArchivedPage& page : ReadAll(dir / "pages.db", cases[i].filter))
            texts.push_back(page.text);
        EXPECT_EQ(texts, cases[i].texts);
    }
}

// An archive of the first version (no source, no position) is upgraded in place, its pages kept.
TEST(PageArchive, UpgradesAnOlderArchiveAndKeepsItsPages) {
    TempDir dir;
    const std::filesystem::path path = dir / "old.db";
    MakeArchiveAt(path, 1);
    Sql(path,
        "INSERT INTO pages (received_ms, baud, ric, function, type, text, corrected_bits, damaged)"
        " VALUES (1000, 512, 5, 0, 'Nummeric', '123', 0, 0)");
    EXPECT_EQ(ReadAll(path).size(), 1u);  // a version 1 archive reads as it is
    {
        PageArchive archive([](const std::string& reason) { FAIL() << reason; });
        ASSERT_FALSE(archive.Open(path.string()));
        archive.Accept(From(Page(6, "new"), "file.wav", 1.0));
        ASSERT_FALSE(archive.Close());
    }
    const std::vector<ArchivedPage> pages = ReadAll(path);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].text, "123");
    EXPECT_EQ(pages[0].source, "");
    EXPECT_EQ(pages[1].source, "file.wav");
    EXPECT_EQ(VersionOf(path), archive::kSchemaVersion);
}

// A version 2 archive reads as it is, its pages POCSAG, and is upgraded in place when written.
TEST(PageArchive, UpgradesASecondVersionArchiveForFlexPages) {
    TempDir dir;
    const std::filesystem::path path = dir / "v2.db";
    MakeArchiveAt(path, 2);
    Sql(path,
        "INSERT INTO pages (received_ms, baud, ric, function, type, text, corrected_bits, damaged,"
        " source, position) VALUES (1000, 1200, 5, 3, 'Alphanummeric', 'old', 0, 0, 'a.wav', 2)");
    std::vector<ArchivedPage> pages = ReadAll(path);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].protocol, Protocol::kPocsag);
    {
        PageArchive archive([](const std::string& reason) { FAIL() << reason; });
        ASSERT_FALSE(archive.Open(path.string()));
        archive.Accept(Flex(2029568, "new", 3, 17, 0, false));
        ASSERT_FALSE(archive.Close());
    }
    pages = ReadAll(path);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].protocol, Protocol::kPocsag);
    EXPECT_EQ(pages[0].text, "old");
    EXPECT_EQ(pages[0].source, "a.wav");
    EXPECT_EQ(pages[1].protocol, Protocol::kFlex);
    EXPECT_EQ(pages[1].frame, 17);
    EXPECT_EQ(ReadAll(path, Filter(2029568)).size(), 1u);
    EXPECT_EQ(VersionOf(path), archive::kSchemaVersion);
}

// A radio page keeps its channel's frequency and is listed by it; a page from audio has none. An
// archive from before frequencies were kept lists no page for a frequency, and takes radio pages
// once written to.
TEST(PageArchive, KeepsTheRadioChannelOfAPageAndListsByIt) {
    const auto radioPage = [](std::int32_t ric, std::string_view text, std::int64_t hz) {
        PageRecord page = Page(ric, text);
        page.frequencyHz = hz;
        return page;
    };
    const auto byFrequency = [](std::int64_t hz) {
        ArchiveFilter filter;
        filter.frequencyHz = hz;
        return filter;
    };
    TempDir dir;
    const std::filesystem::path path = dir / "radio.db";
    MakeArchiveAt(path, 3);
    Sql(path,
        "INSERT INTO pages (received_ms, baud, ric, function, type, text, corrected_bits, damaged)"
        " VALUES (1000, 512, 5, 0, 'Nummeric', '123', 0, 0)");
    EXPECT_EQ(ReadAll(path).size(), 1u);
    EXPECT_TRUE(ReadAll(path, byFrequency(466075000)).empty());
    {
        PageArchive archive([](const std::string& reason) { FAIL() << reason; });
        ASSERT_FALSE(archive.Open(path.string()));
        archive.Accept(radioPage(100020, "one", 466075000));
        archive.Accept(Page(42, "from audio"));
        archive.Accept(radioPage(100021, "two", 465500000));
        archive.Accept(radioPage(100022, "three", 466075000));
        ASSERT_FALSE(archive.Close());
    }
    const std::vector<ArchivedPage> pages = ReadAll(path);
    ASSERT_EQ(pages.size(), 5u);
    const std::int64_t expected[] = {0, 466075000, 0, 465500000, 466075000};
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i].frequencyHz, expected[i]) << i;
    const auto texts = [](const std::vector<ArchivedPage>& listed) {
        std::vector<std::string> found;
        for (const ArchivedPage& page : listed) found.push_back(page.text);
        return found;
    };
    EXPECT_EQ(texts(ReadAll(path, byFrequency(466075000))),
              (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(texts(ReadAll(path, byFrequency(465500000))), std::vector<std::string>{"two"});
    EXPECT_TRUE(ReadAll(path, byFrequency(466000000)).empty());
    // The stored page shows as the decoder showed it, its channel included.
    const Timestamper clock;
    const PageRecord decoded = radioPage(100020, "one", 466075000);
    EXPECT_EQ(PageViewLines(pages[1].Record(), clock), PageViewLines(decoded, clock));
    EXPECT_EQ(PageJson(pages[1].Record()), PageJson(decoded));
}

TEST(PageArchive, TwoWritersOnOneArchiveLoseNothing) {
    TempDir dir;
    const std::string path = (dir / "shared.db").string();
    constexpr int kPerWriter = 2000;
    std::vector<std::string> texts;
    for (int i = 0; i < kPerWriter; ++i) texts.push_back(std::to_string(i));
    auto write = [&](std::int32_t ric) {
        PageArchive archive([](const std::string& reason) { ADD_FAILURE() << reason; },
                            Quick(milliseconds(5), 64, milliseconds(5000)));
        const std::optional<std::string> refused = archive.Open(path);
        ASSERT_FALSE(refused) << *refused;
        for (const std::string& text : texts) archive.Accept(Page(ric, text));
        EXPECT_FALSE(archive.Close());
    };
    std::thread first(write, 1);
    std::thread second(write, 2);
    first.join();
    second.join();
    EXPECT_EQ(ReadAll(path, Filter(1)).size(), static_cast<std::size_t>(kPerWriter));
    EXPECT_EQ(ReadAll(path, Filter(2)).size(), static_cast<std::size_t>(kPerWriter));
}

TEST(PageArchive, RefusesWhatIsNotItsArchiveWithAReason) {
    TempDir dir;
    std::ofstream(dir / "notes.txt") << std::string(4096, 'x');
    const std::filesystem::path newer = dir / "newer.db";
    Sql(newer, "PRAGMA user_version = 99");
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const struct {
        std::filesystem::path path;
        std::string reason;
    } cases[] = {
        {dir / "notes.txt", "file is not a database"},
        {newer, "written by a newer Pelorand (archive version 99)"},
        {dir / "missing/pages.db", "unable to open database file"},
        {dir / "folder", "is a directory, not a regular file"},
        // Never opened: a pipe would hold the open for ever, and SQLite would leave a journal
        // beside the device.
        {dir / "pipe", "is a named pipe, not a regular file"},
        {"/dev/null", "is a device, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PageArchive archive([](const std::string&) {});
        EXPECT_EQ(archive.Open(c.path.string()), c.reason);
        EXPECT_FALSE(archive.isOpen());
        archive.Accept(Page(1, "dropped quietly"));  // decoding goes on
        EXPECT_FALSE(archive.Close());
        // What the reader says of a file that is no archive is in the lines below.
        if (c.reason.ends_with("not a regular file")) {
            EXPECT_EQ(ReadArchive(c.path.string(), ArchiveFilter(), [](const ArchivedPage&) {}),
                      c.reason);
        }
    }
    EXPECT_FALSE(std::filesystem::exists("/dev/null-journal"));
    EXPECT_FALSE(std::filesystem::exists("/dev/null-wal"));
    EXPECT_EQ(
        ReadArchive((dir / "notes.txt").string(), ArchiveFilter(), [](const ArchivedPage&) {}),
        "file is not a database");
    EXPECT_EQ(ReadArchive(newer.string(), ArchiveFilter(), [](const ArchivedPage&) {}),
              "written by a newer Pelorand (archive version 99)");
    Sql(dir / "empty.db", "CREATE TABLE other (x)");
    EXPECT_EQ(ReadArchive((dir / "empty.db").string(), ArchiveFilter(), [](const ArchivedPage&) {}),
              "not a Pelorand archive");
}

TEST(PageArchive, ReadOnlyArchiveIsRefused) {
    TempDir dir;
    const std::string path = (dir / "pages.db").string();
    {
        PageArchive archive([](const std::string&) {});
        ASSERT_FALSE(archive.Open(path));
        ASSERT_FALSE(archive.Close());
    }
    ::chmod(path.c_str(), 0444);
    const auto refused = [&path] {
        PageArchive archive([](const std::string&) {});
        return archive.Open(path) == std::optional<std::string>("the archive is read-only");
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(refused());
        return;
    }
    // Root may write any file: the archive is opened by an ordinary user, in a child process.
    ::chmod(dir.path().c_str(), 0755);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr gid_t kNobody = 65534;
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(2);
            std::_Exit(refused() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Another program holds the archive's write lock: the writer says so once, keeps the pages, and
// writes them all when the lock is released.
TEST(PageArchive, LockedArchiveIsReportedOnceAndWrittenWhenFree) {
    TempDir dir;
    const std::string path = (dir / "pages.db").string();
    RecordedLines errors;
    PageArchive archive([&](const std::string& reason) { errors(reason); },
                        Quick(milliseconds(10), 8192, milliseconds(20)));
    ASSERT_FALSE(archive.Open(path));

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    const SqliteDb other(raw);
    ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < 10; ++i) archive.Accept(Page(i, "held"));
    ASSERT_TRUE(Eventually([&] { return !errors.Lines().empty(); }));
    std::this_thread::sleep_for(milliseconds(100));  // several more failed commits
    EXPECT_EQ(errors.Lines(), std::vector<std::string>{"database is locked"});
    EXPECT_EQ(archive.written(), 0u);
    EXPECT_TRUE(archive.failing());
    ASSERT_EQ(sqlite3_exec(other.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // The next commit goes through, and the archive is no longer failing.
    ASSERT_TRUE(Eventually([&] { return !archive.failing(); }));
    EXPECT_EQ(archive.written(), 10u);
    EXPECT_FALSE(archive.Close());
    EXPECT_EQ(archive.written(), 10u);
    EXPECT_EQ(ReadAll(path).size(), 10u);
}

// While another program holds the write lock, pages wait in memory up to the bound: the oldest
// are kept and written once the lock is free, the rest dropped, counted, said once as they begin
// and once at Close.
TEST(PageArchive, PendingPagesAreBoundedOldestKept) {
    const struct {
        bool freedBeforeClose;
        std::size_t written;
        std::string closing;
    } cases[] = {
        {true, 100, "150 pages dropped for a full queue: database is locked"},
        {false, 0, "100 pages not archived, 150 dropped for a full queue: database is locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freedBeforeClose);
        TempDir dir;
        const std::string path = (dir / "pages.db").string();
        RecordedLines errors;
        ArchiveSettings settings = Quick(milliseconds(10), 8192, milliseconds(20));
        settings.maxPending = 100;
        PageArchive archive([&](const std::string& reason) { errors(reason); }, settings);
        ASSERT_FALSE(archive.Open(path));
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        const SqliteDb other(raw);
        ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        for (int i = 0; i < 250; ++i) archive.Accept(Page(i, std::to_string(i)));
        EXPECT_EQ(archive.dropped(), 150u);
        ASSERT_TRUE(Eventually([&] { return errors.Lines().size() >= 2; }));
        std::vector<std::string> said = errors.Lines();
        std::sort(said.begin(), said.end());
        EXPECT_EQ(said, (std::vector<std::string>{
                            "100 pages wait for the archive already; further pages are dropped "
                            "and counted",
                            "database is locked"}));
        if (c.freedBeforeClose) {
            ASSERT_EQ(sqlite3_exec(other.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        EXPECT_EQ(archive.Close(), c.closing);
        EXPECT_EQ(archive.written(), c.written);
        if (!c.freedBeforeClose) {
            ASSERT_EQ(sqlite3_exec(other.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        std::vector<std::string> texts;
        for (const ArchivedPage& page : ReadAll(path)) texts.push_back(page.text);
        ASSERT_EQ(texts.size(), c.written);
        for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], std::to_string(i));
    }
}

// At Close the log goes into the archive file, also while another writer still has the archive
// open: a copy of the file alone holds every page.
TEST(PageArchive, ArchiveFileAloneHoldsEveryPageAfterClose) {
    TempDir dir;
    const std::string path = (dir / "pages.db").string();
    PageArchive staying([](const std::string& reason) { FAIL() << reason; });
    ASSERT_FALSE(staying.Open(path));
    staying.Accept(Page(1, "from the one that stays"));
    ASSERT_TRUE(Eventually([&] { return staying.written() == 1; }));
    {
        PageArchive closing([](const std::string& reason) { FAIL() << reason; });
        ASSERT_FALSE(closing.Open(path));
        for (int i = 0; i < 500; ++i) closing.Accept(Page(2, "page " + std::to_string(i)));
        EXPECT_FALSE(closing.Close());
    }
    EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
    std::filesystem::create_directory(dir / "copy");
    std::filesystem::copy_file(path, dir / "copy/pages.db");
    EXPECT_EQ(ReadAll(dir / "copy/pages.db").size(), 501u);
    EXPECT_FALSE(staying.Close());
    // The last one out removes the log and its index.
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(path + "-shm"));
}

// An archive whose log holds `commits` transactions of one page each, never checkpointed.
std::string LogWithCommits(const std::filesystem::path& path, int commits) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    const SqliteDb db(raw);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    EXPECT_FALSE(archive::Upgrade(db.get()));
    EXPECT_EQ(sqlite3_exec(db.get(), "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (int i = 0; i < commits; ++i) {
        const std::string insert =
            "INSERT INTO pages (received_ms, baud, ric, function, type, text, corrected_bits, "
            "damaged) VALUES (" +
            std::to_string(1000 + i) + ", 512, 7, 0, 'Nummeric', '" + std::to_string(i) +
            "', 0, 0)";
        EXPECT_EQ(sqlite3_exec(db.get(), insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    return path.string() + "-wal";
}

void Overwrite(const std::string& file, std::uintmax_t at, unsigned char byte) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp(static_cast<std::streamoff>(at));
    stream.put(static_cast<char>(byte));
}

// What SQLite will leave out of a log, found before it does so without a word: a log cut
// anywhere, a damaged frame, a damaged header; and no false alarm for a whole log, one started
// again over an older and longer one, or none at all.
TEST(ArchiveFiles, FindsTheLogBytesThatWillBeLost) {
    constexpr std::uintmax_t kFrame = 24 + 4096;
    const struct {
        const char* name;
        std::function<void(const std::string& log)> damage;
        bool lost;
        std::optional<std::size_t> listed = std::nullopt;  // none: fewer than all 30
    } cases[] = {
        {"whole", [](const std::string&) {}, false, 30},
        {"cut inside a frame",
         [](const std::string& log) {
             std::filesystem::resize_file(log, std::filesystem::file_size(log) - 1000);
         },
         true},
        {"cut inside a frame header",
         [](const std::string& log) {
             std::filesystem::resize_file(log, std::filesystem::file_size(log) - kFrame + 10);
         },
         true},
        {"a byte of the last frame changed",
         [](const std::string& log) { Overwrite(log, std::filesystem::file_size(log) - 5, 0x5a); },
         true},
        {"a byte of the first frame changed",
         [](const std::string& log) { Overwrite(log, 32 + 500, 0x5a); }, true},
        {"header damaged", [](const std::string& log) { Overwrite(log, 9, 0x77); }, true},
        {"only part of the header",
         [](const std::string& log) { std::filesystem::resize_file(log, 20); }, true},
        {"empty", [](const std::string& log) { std::filesystem::resize_file(log, 0); }, false, 0},
        {"none", [](const std::string& log) { std::filesystem::remove(log); }, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string log = LogWithCommits(dir / "pages.db", 30);
        const std::uintmax_t whole = std::filesystem::file_size(log);
        ASSERT_EQ((whole - 32) % kFrame, 0u);
        c.damage(log);
        const std::optional<std::uint64_t> lost =
            archive::UnreadableLogBytes((dir / "pages.db").string());
        EXPECT_EQ(lost.has_value(), c.lost);
        if (lost) {
            EXPECT_GT(*lost, 0u);
            EXPECT_LE(*lost, whole);
        }
        // The listing lists what is left and then says what is lost.
        std::size_t listed = 0;
        const auto said = ReadArchive((dir / "pages.db").string(), ArchiveFilter(),
                                      [&](const ArchivedPage&) { ++listed; });
        EXPECT_EQ(said, lost ? std::optional(archive::DamagedLogReason(*lost)) : std::nullopt);
        if (c.listed) {
            EXPECT_EQ(listed, *c.listed);
        } else {
            EXPECT_LT(listed, 30u);
        }
    }
}

TEST(ArchiveFiles, LogStartedAgainOverAnOlderOneIsWhole) {
    TempDir dir;
    const std::string log = LogWithCommits(dir / "pages.db", 30);
    const std::uintmax_t before = std::filesystem::file_size(log);
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "pages.db").c_str(), &raw), SQLITE_OK);
        const SqliteDb db(raw);
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // Everything into the archive file; the next commit starts the log again at its head.
        ASSERT_EQ(sqlite3_exec(db.get(),
                               "PRAGMA wal_checkpoint(PASSIVE); INSERT INTO pages (received_ms, "
                               "baud, ric, function, type, text, corrected_bits, damaged) VALUES "
                               "(5000, 512, 8, 0, 'Nummeric', 'new', 0, 0)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    ASSERT_EQ(std::filesystem::file_size(log), before);  // the older frames are still there
    EXPECT_EQ(archive::UnreadableLogBytes((dir / "pages.db").string()), std::nullopt);
    EXPECT_EQ(ReadAll(dir / "pages.db").size(), 31u);
}

// A writer that opens an archive with a damaged log says so before its first commit overwrites
// the evidence, and its Close leaves the archive whole.
TEST(PageArchive, DamagedLogIsFoundAtOpen) {
    TempDir dir;
    const std::string log = LogWithCommits(dir / "pages.db", 30);
    std::filesystem::resize_file(log, std::filesystem::file_size(log) - 1000);
    const std::string path = (dir / "pages.db").string();
    const std::optional<std::uint64_t> lost = archive::UnreadableLogBytes(path);
    ASSERT_TRUE(lost);
    PageArchive archive([](const std::string& reason) { FAIL() << reason; });
    ASSERT_FALSE(archive.Open(path));
    EXPECT_EQ(archive.damage(), archive::DamagedLogReason(*lost));
    archive.Accept(Page(1, "after"));
    EXPECT_FALSE(archive.Close());
    ASSERT_FALSE(archive.Open(path));
    EXPECT_EQ(archive.damage(), std::nullopt);
    EXPECT_FALSE(archive.Close());
    EXPECT_EQ(ReadArchive(path, ArchiveFilter(), [](const ArchivedPage&) {}), std::nullopt);
}

// Another program may write anything into an archive. Each odd value comes out as a sane one, and
// every page still goes through the view's lines and the JSON record.
TEST(ArchiveReader, HostileRowsComeOutSane) {
    TempDir dir;
    const std::filesystem::path path = dir / "hostile.db";
    // No types and no constraints: every column takes any value.
    Sql(path,
        "CREATE TABLE pages (id INTEGER PRIMARY KEY, received_ms, baud, ric, function, type, text,"
        " corrected_bits, damaged, source, position); PRAGMA user_version = 2");
    constexpr std::int64_t kLatestMs =
        std::chrono::duration_cast<milliseconds>(system_clock::duration::max()).count() - 1;
    constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
    const std::string longText(100000, 'w');
    const struct {
        std::string values;  // received_ms, baud, ric, function, type, text, corrected_bits,
                             // damaged, source, position
        std::int64_t receivedMs;
        std::int32_t ric;
        std::string text;
        bool damaged;
        double position;
    } cases[] = {
        {"1, 512, 5, 0, 'Nummeric', 'plain', 0, 0, 'a.wav', 12.5", 1, 5, "plain", false, 12.5},
        {"2, 512, 5, 0, 'Nummeric', 'int position', 0, 0, NULL, 7", 2, 5, "int position", false,
         7.0},
        {"3, 512, 5, 0, 'N', 'huge', 0, 0, NULL, 1e308", 3, 5, "huge", false, -1.0},
        {"4, 512, 5, 0, 'N', 'inf', 0, 0, NULL, 9e999", 4, 5, "inf", false, -1.0},
        {"5, 512, 5, 0, 'N', '-inf', 0, 0, NULL, -9e999", 5, 5, "-inf", false, -1.0},
        {"6, 512, 5, 0, 'N', 'text inf', 0, 0, NULL, 'inf'", 6, 5, "text inf", false, -1.0},
        {"7, 512, 5, 0, 'N', 'text nan', 0, 0, NULL, 'nan'", 7, 5, "text nan", false, -1.0},
        {"8, 512, 5, 0, 'N', 'negative', 0, 0, NULL, -3", 8, 5, "negative", false, -1.0},
        {"9, 512, 5, 0, 'N', 'blob position', 0, 0, NULL, X'00FF'", 9, 5, "blob position", false,
         -1.0},
        {"1e308, 512, 1e10, 0, 'N', 'far future', 0, 5, NULL, NULL", kLatestMs, kMaxInt,
         "far future", true, -1.0},
        {"-9e999, 512, -1e10, 0, 'N', 'far past', 0, 'yes', NULL, NULL", -kLatestMs,
         std::numeric_limits<std::int32_t>::min(), "far past", false, -1.0},
        {"9223372036854775807, 512, 2.9, 0, 'N', 'max', 0, 0, NULL, NULL", kLatestMs, 2, "max",
         false, -1.0},
        {"'abc', 'fast', 'x', NULL, NULL, 'texts', NULL, NULL, NULL, NULL", 0, 0, "texts", false,
         -1.0},
        {"NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL", 0, 0, "", false, -1.0},
        {"20, 512, 5, 0, 'N', X'41FF0042', 0, 0, X'C3', NULL", 20, 5, std::string("A\xff\0B", 4),
         false, -1.0},
        {"21, 512, 5, 0, 'N', '" + longText + "', 0, 0, NULL, NULL", 21, 5, longText, false, -1.0},
    };
    for (const auto& c : cases) {
        Sql(path,
            "DELETE FROM pages; INSERT INTO pages (received_ms, baud, ric, function, type, text, "
            "corrected_bits, damaged, source, position) VALUES (" +
                c.values + ")");
        SCOPED_TRACE(c.values.substr(0, 80));
        for (const auto& filter :
             {Filter(std::nullopt), Filter(std::nullopt, std::nullopt, nullptr, 5)}) {
            const std::vector<ArchivedPage> pages = ReadAll(path, filter);
            ASSERT_EQ(pages.size(), 1u);
            const ArchivedPage& page = pages[0];
            EXPECT_EQ(page.receivedMs, c.receivedMs);
            EXPECT_EQ(page.ric, c.ric);
            EXPECT_EQ(page.text, c.text);
            EXPECT_EQ(page.damaged, c.damaged);
            EXPECT_EQ(page.position, c.position);
            EXPECT_TRUE(page.position < 0.0 || std::isfinite(page.position));
            const PageRecord record = page.Record();
            EXPECT_FALSE(PageJson(record).empty());
            EXPECT_FALSE(PageViewLines(record, Timestamper())[0].empty());
        }
    }
}

// Odd FLEX values read as the ones the decoder could have given.
TEST(ArchiveReader, HostileFlexRowsComeOutSane) {
    TempDir dir;
    const std::filesystem::path path = dir / "hostile.db";
    Sql(path,
        "CREATE TABLE pages (id INTEGER PRIMARY KEY, received_ms, baud, ric, function, type, text,"
        " corrected_bits, damaged, source, position, protocol, mode, cycle, frame, group_capcode,"
        " incomplete); PRAGMA user_version = 3");
    const struct {
        std::string values;  // protocol, mode, cycle, frame, group_capcode, incomplete
        Protocol protocol;
        std::int32_t cycle, frame, group;
        bool incomplete;
    } cases[] = {
        {"'flex', 'FLEX 1600/2', 3, 17, 2029570, 0", Protocol::kFlex, 3, 17, 2029570, false},
        {"'flex', NULL, NULL, NULL, NULL, NULL", Protocol::kFlex, -1, -1, 0, false},
        {"'flex', X'00', 99, 1e10, -5, 7", Protocol::kFlex, 14, 127, 0, true},
        {"'flex', 5, -9, 'x', 'y', 'z'", Protocol::kFlex, -1, 0, 0, false},
        {"'FLEX', 'FLEX 1600/2', 3, 17, 2029570, 1", Protocol::kPocsag, -1, -1, 0, false},
        {"NULL, 'FLEX 1600/2', 3, 17, 2029570, 1", Protocol::kPocsag, -1, -1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        Sql(path,
            "DELETE FROM pages; INSERT INTO pages (received_ms, baud, ric, function, type, text,"
            " corrected_bits, damaged, source, position, protocol, mode, cycle, frame,"
            " group_capcode, incomplete) VALUES (1, 1600, 5, 0, 'Alphanumeric', 't', 0, 0, NULL,"
            " NULL, " +
                c.values + ")");
        const std::vector<ArchivedPage> pages = ReadAll(path);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].protocol, c.protocol);
        EXPECT_EQ(pages[0].cycle, c.cycle);
        EXPECT_EQ(pages[0].frame, c.frame);
        EXPECT_EQ(pages[0].group, c.group);
        EXPECT_EQ(pages[0].incomplete, c.incomplete);
        const PageRecord record = pages[0].Record();
        EXPECT_FALSE(PageJson(record).empty());
        EXPECT_FALSE(PageViewLines(record, Timestamper())[1].empty());
    }
}

}  // namespace
