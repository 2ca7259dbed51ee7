// The SQLite archive on real files on disk: every page with all its fields, back out through the
// reader's filters; an older archive upgraded in place; two writers on one archive; and what
// happens with a file that is not a database, a newer archive, a read-only file, and a lock held
// by another program.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        const SqliteDb db(raw);
        ASSERT_FALSE(archive::Upgrade(db.get(), 1));
    }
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
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    const SqliteDb db(raw);
    std::string error;
    EXPECT_EQ(archive::SchemaVersion(db.get(), error), archive::kSchemaVersion);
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
    const struct {
        std::filesystem::path path;
        std::string reason;
    } cases[] = {
        {dir / "notes.txt", "file is not a database"},
        {newer, "written by a newer Pelorand (archive version 99)"},
        {dir / "missing/pages.db", "unable to open database file"},
        {dir / "folder", "unable to open database file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PageArchive archive([](const std::string&) {});
        EXPECT_EQ(archive.Open(c.path.string()), c.reason);
        EXPECT_FALSE(archive.isOpen());
        archive.Accept(Page(1, "dropped quietly"));  // decoding goes on
        EXPECT_FALSE(archive.Close());
    }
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
    ASSERT_EQ(sqlite3_exec(other.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(archive.Close());
    EXPECT_EQ(archive.written(), 10u);
    EXPECT_EQ(ReadAll(path).size(), 10u);
}

}  // namespace
