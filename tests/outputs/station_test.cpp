// Many stations, one archive, without a broker: station names, the collector's subscription URL,
// page records read back as the stations publish them, and the merge of copies of one page into
// one row of a real SQLite archive on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/station_name.h"
#include "decoder/page_json.h"
#include "outputs/archive_reader.h"
#include "outputs/archive_schema.h"
#include "outputs/mqtt_url.h"
#include "outputs/page_archive.h"
#include "outputs/sqlite_handle.h"
#include "outputs/station_merge.h"
#include "outputs/station_record.h"
#include "tests/support/temp_dir.h"

namespace {

using std::chrono::milliseconds;

TEST(StationName, RefusesWhatATopicOrTheListCannotHold) {
    const struct {
        std::string name;
        bool good;
    } cases[] = {
        {"north", true},
        {"Mast 2 (attic)", true},
        {"z\xc3\xbcrich", true},
        {std::string(64, 'x'), true},
        {"", false},
        {std::string(65, 'x'), false},
        {"a,b", false},
        {"a/b", false},
        {"a+b", false},
        {"a#b", false},
        {"a\nb", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!StationNameProblem(c.name).has_value(), c.good);
    }
    EXPECT_FALSE(StationNameProblem(DefaultStationName()));
}

TEST(StationName, ListsEachNameOnceAndWholeOnly) {
    EXPECT_EQ(WithStation("", "north"), "north");
    EXPECT_EQ(WithStation("north", "south"), "north,south");
    EXPECT_EQ(WithStation("north,south", "north"), "north,south");
    EXPECT_EQ(WithStation("north", ""), "north");
    EXPECT_TRUE(ListsStation("north,south", "south"));
    EXPECT_FALSE(ListsStation("north,south", "sout"));
    EXPECT_FALSE(ListsStation("northeast", "north"));
    EXPECT_FALSE(ListsStation("", "north"));
}

TEST(MqttSubscriptionUrl, TakesWildcardsAndAUserButNoPassword) {
    const struct {
        std::string text;
        bool good;
        std::string host, topic, user;
        int port;
    } cases[] = {
        {"mqtt://broker", true, "broker", "pelorand/#", "", 1883},
        {"mqtts://collector@broker:8884/pelorand/#", true, "broker", "pelorand/#", "collector",
         8884},
        {"mqtt://[::1]/+/pages", true, "::1", "+/pages", "", 1883},
        {"mqtt://broker/#", true, "broker", "#", "", 1883},
        {"mqtt://user:secret@broker/#", false, "", "", "", 0},
        {"mqtt://@broker/#", false, "", "", "", 0},
        {"mqtt://broker/pelorand/#/x", false, "", "", "", 0},
        {"mqtt://broker/pel#", false, "", "", "", 0},
        {"mqtt://broker/a+/b", false, "", "", "", 0},
        {"http://broker/#", false, "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto url = MqttUrl::ParseSubscription(c.text, error);
        ASSERT_EQ(url.has_value(), c.good) << error;
        if (!url) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find("secret"), std::string::npos);
            continue;
        }
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->topic, c.topic);
        EXPECT_EQ(url->user, c.user);
        EXPECT_EQ(url->port, c.port);
    }
    // Publishing still takes neither.
    std::string error;
    EXPECT_FALSE(MqttUrl::Parse("mqtt://broker/pelorand/#", error));
}

PageRecord Page(std::int32_t ric, std::string_view text, std::string_view station) {
    PageRecord page;
    page.received = std::chrono::system_clock::time_point(milliseconds(1781563805000));
    page.bitRate = 1200;
    page.ric = ric;
    page.function = 3;
    page.type = "Alphanummeric";
    page.text = text;
    page.station = station;
    page.source = "rtl_tcp 10.0.0.2:1234";
    page.frequencyHz = 466075000;
    return page;
}

TEST(StationRecord, ReadsBackWhatAStationPublishes) {
    PageRecord pocsag = Page(1234567, "FIRE at station 3 \xc3\xa4", "north");
    pocsag.charset = "de";
    pocsag.correctedBits = 2;
    pocsag.alias = "Fire brigade";
    const std::vector<std::string> alerts = {"Fire", "Anything"};
    pocsag.alerts = alerts;
    PageRecord flex = Page(2029570, "Ambulance", "south");
    flex.protocol = Protocol::kFlex;
    flex.mode = "FLEX 6400/4";
    flex.cycle = 3;
    flex.frame = 17;
    flex.group = 2029571;
    flex.incomplete = true;
    flex.damaged = true;
    flex.position = 12.5;
    for (const PageRecord& sent : {pocsag, flex}) {
        std::string why;
        StationMessage kind = StationMessage::kOther;
        const auto page = ReadStationRecord("pelorand/pages/north", PageJson(sent), why, kind);
        ASSERT_TRUE(page) << why;
        EXPECT_EQ(kind, StationMessage::kPage);
        const ArchivedPage expected = ArchivedPage::From(sent);
        EXPECT_EQ(PageJson(page->Record()), PageJson(expected.Record()));
        EXPECT_EQ(page->stations, std::string(sent.station));
    }
}

TEST(StationRecord, LeavesWhatIsNoPageRecord) {
    const std::string good = PageJson(Page(5, "x", "north"));
    const PageRepeat repeat{1, {}};
    const struct {
        std::string topic, payload;
        StationMessage kind = StationMessage::kMalformed;
    } cases[] = {
        {"pelorand/pages/availability", "online", StationMessage::kOther},
        {"pelorand/pages/ric/5", good, StationMessage::kOther},
        {"pelorand/pages", RepeatJson(Page(5, "x", "north"), repeat), StationMessage::kOther},
        {"pelorand/pages", "online"},
        {"pelorand/pages", "[1,2]"},
        {"pelorand/pages", "{\"ric\":5}"},
        {"pelorand/pages", good.substr(0, good.size() - 1)},
        {"pelorand/pages", std::string(100000, '[')},
        {"pelorand/pages",
         "{\"time\":\"2026-12-15T22:30:05Z\",\"ric\":-1,\"text\":\"x\",\"uncorrectable\":false}"},
        {"pelorand/pages",
         "{\"time\":\"yesterday\",\"ric\":5,\"text\":\"x\",\"uncorrectable\":false}"},
        {"pelorand/pages",
         "{\"time\":\"2026-12-15T22:30:05Z\",\"ric\":5,\"text\":\"x\","
         "\"uncorrectable\":false,\"station\":\"a,b\"}"},
        {"pelorand/pages",
         "{\"time\":\"2026-12-15T22:30:05Z\",\"ric\":5,\"text\":7,"
         "\"uncorrectable\":false}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload.substr(0, 80));
        std::string why;
        StationMessage kind = StationMessage::kPage;
        EXPECT_FALSE(ReadStationRecord(c.topic, c.payload, why, kind));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(kind, c.kind);
    }
}

ArchivedPage Copy(std::string text, bool damaged, int corrected = 0) {
    ArchivedPage page = ArchivedPage::From(Page(42, "", "north"));
    page.text = std::move(text);
    page.damaged = damaged;
    page.correctedBits = corrected;
    return page;
}

TEST(StationMerge, OnePageIsTheSameTextOrADamagedCopyCloseToIt) {
    const struct {
        ArchivedPage one, other;
        bool same;
    } cases[] = {
        {Copy("Fire drill at 10", false), Copy("Fire drill at 10", false), true},
        {Copy("Fire drill at 10", false), Copy("Fire drill at 11", false), false},
        {Copy("Fire drill at 10", false), Copy("Fire drXll at 1O", true), true},
        {Copy("Fire drill at 10", true), Copy("Fire drill", false), true},
        {Copy("Fire drill at 10", false), Copy("Call the office!", true), false},
        {Copy("Fire drill at 10", true), Copy("F", false), false},
        {Copy("", true), Copy("Fire", false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.one.text + " / " + c.other.text);
        EXPECT_EQ(SameHeardPage(c.one, c.other), c.same);
        EXPECT_EQ(SameHeardPage(c.other, c.one), c.same);
    }
    ArchivedPage otherRic = Copy("Fire", false);
    otherRic.ric = 43;
    EXPECT_FALSE(SameHeardPage(Copy("Fire", false), otherRic));
    EXPECT_TRUE(BetterCopy(Copy("Fire", false, 3), Copy("Fire", true, 0)));
    EXPECT_TRUE(BetterCopy(Copy("Fire", false, 0), Copy("Fire", false, 1)));
    EXPECT_FALSE(BetterCopy(Copy("Fire", false, 1), Copy("Fire", false, 1)));
    EXPECT_FALSE(BetterCopy(Copy("Fire", true, 0), Copy("Fire", false, 2)));
}

ArchivedPage Heard(std::string_view station, std::string text, bool damaged,
                   std::int64_t offsetMs = 0) {
    ArchivedPage page = Copy(std::move(text), damaged);
    page.receivedMs += offsetMs;
    page.station = std::string(station);
    page.stations = page.station;
    return page;
}

TEST(StationMerge, CopiesOfOnePageBecomeOneRowWithTheCleanCopy) {
    TempDir dir;
    const std::string path = (dir / "many.db").string();
    ArchiveSettings settings;
    settings.mergeWindow = milliseconds(60000);
    PageArchive archive([](const std::string& reason) { ADD_FAILURE() << reason; }, settings);
    ASSERT_FALSE(archive.Open(path));
    archive.AcceptArchived(Heard("north", "Fire drXll at 10", true));
    archive.AcceptArchived(Heard("south", "Fire drill at 10", false, 2000));
    archive.AcceptArchived(Heard("east", "Fire drill at 10", false, 3000));
    archive.AcceptArchived(Heard("south", "Fire drill at 10", false, 2000));    // delivered again
    archive.AcceptArchived(Heard("north", "Fire drill at 10", false, 120000));  // a later call
    archive.AcceptArchived(Heard("east", "Call the office", false, 1000));
    ASSERT_FALSE(archive.Close());
    EXPECT_EQ(archive.written(), 6u);
    EXPECT_EQ(archive.merged(), 3u);

    std::vector<ArchivedPage> pages;
    ASSERT_FALSE(ReadArchive(path, {}, [&](const ArchivedPage& page) { pages.push_back(page); }));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].text, "Call the office");
    EXPECT_EQ(pages[0].stations, "east");
    EXPECT_EQ(pages[1].text, "Fire drill at 10");
    EXPECT_FALSE(pages[1].damaged);
    EXPECT_EQ(pages[1].station, "south");
    EXPECT_EQ(pages[1].stations, "south,north,east");
    EXPECT_EQ(pages[2].stations, "north");

    const auto json = PageJson(pages[1].Record());
    EXPECT_TRUE(
        json.ends_with(",\"station\":\"south\",\"stations\":[\"south\",\"north\",\"east\"]}"))
        << json;

    std::vector<std::string> east;
    ArchiveFilter filter;
    filter.station = "east";
    ASSERT_FALSE(
        ReadArchive(path, filter, [&](const ArchivedPage& page) { east.push_back(page.text); }));
    EXPECT_EQ(east, (std::vector<std::string>{"Call the office", "Fire drill at 10"}));
    filter.station = "eas";
    std::size_t none = 0;
    ASSERT_FALSE(ReadArchive(path, filter, [&](const ArchivedPage&) { ++none; }));
    EXPECT_EQ(none, 0u);
}

// Without a merge window (a single station's archive), every page is a row of its own, with its
// station.
TEST(StationMerge, ASingleStationsArchiveKeepsEveryPage) {
    TempDir dir;
    const std::string path = (dir / "one.db").string();
    PageArchive archive([](const std::string& reason) { ADD_FAILURE() << reason; });
    ASSERT_FALSE(archive.Open(path));
    archive.Accept(Page(42, "Fire", "north"));
    archive.Accept(Page(42, "Fire", "north"));
    ASSERT_FALSE(archive.Close());
    std::vector<ArchivedPage> pages;
    ASSERT_FALSE(ReadArchive(path, {}, [&](const ArchivedPage& page) { pages.push_back(page); }));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].station, "north");
    EXPECT_EQ(pages[1].stations, "north");
    EXPECT_EQ(archive::kSchemaVersion, 6);
}

// An archive from before stations were named is upgraded in place: its pages have no station,
// and a listing by a station's name does not take their source for one.
TEST(StationMerge, AnOlderArchiveIsUpgradedAndItsPagesHaveNoStation) {
    TempDir dir;
    const std::string path = (dir / "old.db").string();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        const SqliteDb db(raw);
        ASSERT_FALSE(archive::Upgrade(db.get(), 4));
        ASSERT_EQ(sqlite3_exec(db.get(),
                               "INSERT INTO pages (received_ms, baud, ric, function, type, text,"
                               " corrected_bits, damaged, source) VALUES (1781563805000, 1200, 42,"
                               " 3, 'Alphanummeric', 'Fire', 0, 0, 'north')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    ArchiveSettings settings;
    settings.mergeWindow = milliseconds(60000);
    PageArchive archive([](const std::string& reason) { ADD_FAILURE() << reason; }, settings);
    ASSERT_FALSE(archive.Open(path));
    archive.AcceptArchived(Heard("south", "Fire", false, 1000));
    ASSERT_FALSE(archive.Close());
    std::vector<ArchivedPage> pages;
    ASSERT_FALSE(ReadArchive(path, {}, [&](const ArchivedPage& page) { pages.push_back(page); }));
    ASSERT_EQ(pages.size(), 1u);
    // The copy heard later merged into the old row, which now names the station that heard it.
    EXPECT_EQ(pages[0].source, "north");
    EXPECT_EQ(pages[0].station, "");
    EXPECT_EQ(pages[0].stations, "south");
    ArchiveFilter filter;
    filter.station = "north";
    std::size_t found = 0;
    ASSERT_FALSE(ReadArchive(path, filter, [&](const ArchivedPage&) { ++found; }));
    EXPECT_EQ(found, 0u);
}

}  // namespace
