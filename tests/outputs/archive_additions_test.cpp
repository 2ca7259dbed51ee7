// What the stages behind the decoders add to a page, kept by the archive: the national variant
// and the text as received, the alias, the alert rules and their colour, and the repeats with
// their channels, whether a repeat comes before the page's commit or after it. A fresh archive,
// one of the version before upgraded in place, and hostile values read back sane.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "decoder/page_json.h"
#include "outputs/archive_reader.h"
#include "outputs/archive_schema.h"
#include "outputs/page_archive.h"
#include "outputs/sqlite_handle.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_dir.h"

namespace {

using std::chrono::milliseconds;

PageRecord Page(std::int32_t ric, std::string_view text, std::int64_t ms) {
    PageRecord page;
    page.received = std::chrono::system_clock::time_point(milliseconds(ms));
    page.bitRate = 1200;
    page.ric = ric;
    page.function = 3;
    page.type = "Alphanummeric";
    page.text = text;
    return page;
}

std::vector<ArchivedPage> ReadAll(const std::filesystem::path& path) {
    std::vector<ArchivedPage> pages;
    const auto failure = ReadArchive(path.string(), ArchiveFilter(),
                                     [&](const ArchivedPage& page) { pages.push_back(page); });
    EXPECT_FALSE(failure) << *failure;
    return pages;
}

void Sql(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    const SqliteDb db(raw);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
}

std::optional<int> VersionOf(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    const SqliteDb db(raw);
    std::string error;
    return archive::SchemaVersion(db.get(), error);
}

// A page as it leaves the stages: in the German variant, with an alias and two rules matched.
struct MarkedPage {
    const std::vector<std::string> alerts{"Fire", "Hook \"x\""};
    PageRecord record;

    MarkedPage(std::int32_t ric, std::int64_t ms) : record(Page(ric, "\u00c4rger", ms)) {
        record.charset = "de";
        record.receivedText = "[rger";
        record.alias = "Station 3";
        record.alerts = alerts;
        record.highlight = "#ff8080";
    }
};

void ExpectMarked(const ArchivedPage& page) {
    EXPECT_EQ(page.text, "\u00c4rger");
    EXPECT_EQ(page.charset, "de");
    EXPECT_EQ(page.receivedText, "[rger");
    EXPECT_EQ(page.alias, "Station 3");
    EXPECT_EQ(page.alerts, (std::vector<std::string>{"Fire", "Hook \"x\""}));
    EXPECT_EQ(page.highlight, "#ff8080");
}

TEST(ArchiveAdditions, AFreshArchiveKeepsWhatTheStagesAddedAndTheRepeats) {
    TempDir dir;
    const std::filesystem::path path = dir / "fresh.db";
    // A long commit interval: the first repeat meets its page still waiting to be written.
    ArchiveSettings settings;
    settings.commitEvery = milliseconds(60000);
    PageArchive archive([](const std::string& reason) { FAIL() << reason; }, settings);
    ASSERT_FALSE(archive.Open(path.string()));
    const MarkedPage marked(100, 1000);
    archive.Accept(marked.record);
    archive.Accept(Page(200, "plain", 2000));
    const std::int64_t channels[] = {0, 466075000};
    archive.AcceptRepeat(Page(100, "\u00c4rger", 3000), {1, channels});
    // A repeat of a page the archive never had changes nothing.
    archive.AcceptRepeat(Page(300, "never", 3000), {4, channels});
    ASSERT_FALSE(archive.Close());

    std::vector<ArchivedPage> pages = ReadAll(path);
    ASSERT_EQ(pages.size(), 2u);
    ExpectMarked(pages[0]);
    EXPECT_EQ(pages[0].repeats, 1);
    EXPECT_EQ(pages[0].channelsHz, (std::vector<std::int64_t>{0, 466075000}));
    EXPECT_EQ(pages[1].repeats, 0);
    EXPECT_TRUE(pages[1].channelsHz.empty());
    EXPECT_TRUE(pages[1].alias.empty());
    EXPECT_TRUE(pages[1].alerts.empty());
    EXPECT_TRUE(pages[1].charset.empty());
    EXPECT_EQ(VersionOf(path), archive::kSchemaVersion);

    // The JSON record of a listed page carries them, as the live record did.
    const std::string json = PageJson(pages[0].Record());
    EXPECT_NE(json.find(R"("alias":"Station 3")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("charset":"de")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("alert":["Fire","Hook \"x\""])"), std::string::npos) << json;
}

// A repeat after the page's commit brings its row up to date in a later one; of two rows of the
// same page (a damaged copy, then the clean one) the newest takes it.
TEST(ArchiveAdditions, ARepeatAfterTheCommitUpdatesTheNewestRowOfThePage) {
    TempDir dir;
    const std::filesystem::path path = dir / "later.db";
    ArchiveSettings settings;
    settings.commitEvery = milliseconds(10);
    PageArchive archive([](const std::string& reason) { FAIL() << reason; }, settings);
    ASSERT_FALSE(archive.Open(path.string()));
    PageRecord damaged = Page(100, "call 5", 1000);
    damaged.damaged = true;
    archive.Accept(damaged);
    archive.Accept(Page(100, "call 5", 1500));
    ASSERT_TRUE(Eventually([&] { return archive.written() == 2; }));
    const std::int64_t first[] = {466075000};
    archive.AcceptRepeat(Page(100, "call 5", 2000), {1, first});
    const std::int64_t second[] = {466075000, 466100000};
    archive.AcceptRepeat(Page(100, "call 5", 2500), {2, second});
    ASSERT_FALSE(archive.Close());

    const std::vector<ArchivedPage> pages = ReadAll(path);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].repeats, 0);
    EXPECT_TRUE(pages[0].damaged);
    EXPECT_EQ(pages[1].repeats, 2);
    EXPECT_EQ(pages[1].channelsHz, (std::vector<std::int64_t>{466075000, 466100000}));
}

// An archive of the version before reads as it is, with nothing added; written to, it is upgraded
// in place, its rows kept, and the new pages keep their additions.
TEST(ArchiveAdditions, AnArchiveOfTheVersionBeforeIsUpgradedInPlace) {
    TempDir dir;
    const std::filesystem::path path = dir / "v4.db";
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        const SqliteDb db(raw);
        ASSERT_FALSE(archive::Upgrade(db.get(), 4));
    }
    Sql(path,
        "INSERT INTO pages (received_ms, baud, ric, function, type, text, corrected_bits, damaged,"
        " source, position, protocol, frequency) VALUES (1000, 1200, 5, 3, 'Alphanummeric', 'old',"
        " 0, 0, 'a.wav', 2, 'pocsag', 466075000)");
    std::vector<ArchivedPage> pages = ReadAll(path);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].repeats, 0);
    EXPECT_TRUE(pages[0].alias.empty());
    EXPECT_TRUE(pages[0].highlight.empty());
    EXPECT_EQ(VersionOf(path), 4);
    {
        PageArchive archive([](const std::string& reason) { FAIL() << reason; });
        ASSERT_FALSE(archive.Open(path.string()));
        const MarkedPage marked(6, 2000);
        archive.Accept(marked.record);
        // The old row is no page this run has seen: its repeat is not the old row's.
        archive.AcceptRepeat(Page(5, "old", 3000), {1, {}});
        ASSERT_FALSE(archive.Close());
    }
    EXPECT_EQ(VersionOf(path), archive::kSchemaVersion);
    pages = ReadAll(path);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].text, "old");
    EXPECT_EQ(pages[0].frequencyHz, 466075000);
    EXPECT_EQ(pages[0].repeats, 0);
    EXPECT_TRUE(pages[0].alerts.empty());
    ExpectMarked(pages[1]);
}

// Another program may have written anything into the added columns.
TEST(ArchiveAdditions, HostileAddedValuesComeOutSane) {
    TempDir dir;
    const std::filesystem::path path = dir / "hostile.db";
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        const SqliteDb db(raw);
        ASSERT_FALSE(archive::Upgrade(db.get()));
    }
    const struct Case {
        std::string values;  // alerts, highlight, repeats (never NULL), channels
        std::vector<std::string> alerts;
        std::string highlight;
        std::int32_t repeats;
        std::vector<std::int64_t> channels;
    } cases[] = {
        {"'a' || char(31) || 'b' || char(31), '#00FF00', 2, '0 466075000'",
         {"a", "b"},
         "#00FF00",
         2,
         {0, 466075000}},
        {"'no separator', 'red', -4, 'x 12 -3 99999999999999999999 7'",
         {"no separator"},
         "",
         0,
         {12, 7}},
        {"X'00', '#12345', 'many', 5.5", {std::string(1, '\0')}, "", 0, {5, 5}},
        {"NULL, NULL, 0, NULL", {}, "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        Sql(path,
            "DELETE FROM pages; INSERT INTO pages (received_ms, baud, ric, function, type, text,"
            " corrected_bits, damaged, alerts, highlight, repeats, channels) VALUES (1, 1200, 5,"
            " 3, 'Alphanummeric', 't', 0, 0, " +
                c.values + ")");
        const std::vector<ArchivedPage> pages = ReadAll(path);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].alerts, c.alerts);
        EXPECT_EQ(pages[0].highlight, c.highlight);
        EXPECT_EQ(pages[0].repeats, c.repeats);
        EXPECT_EQ(pages[0].channelsHz, c.channels);
        EXPECT_FALSE(PageJson(pages[0].Record()).empty());
    }
}

}  // namespace
