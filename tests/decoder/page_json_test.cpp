// JSON page records: valid JSON whatever the text holds, carrying every field of the page.
#include "decoder/page_json.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "decoder/decoder.h"
#include "decoder/page_format.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"

namespace {

TEST(PageJsonTest, EveryCharacterSurvivesTheRoundTrip) {
    std::string text;
    for (int c = 1; c < 256; ++c) text += static_cast<char>(c);
    const PageRecord page{
        .received = std::chrono::system_clock::time_point{} + std::chrono::seconds(1781563805),
        .bitRate = 1200,
        .ric = 2097151,
        .function = 3,
        .type = "Alphanummeric",
        .text = text,
        .correctedBits = 4,
        .damaged = true};
    const std::string line = PageJson(page);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(c);
    const auto json = nlohmann::json::parse(line);
    EXPECT_EQ(json["time"], "2026-06-15T22:50:05Z");
    EXPECT_EQ(json["baud"], 1200);
    EXPECT_EQ(json["ric"], 2097151);
    EXPECT_EQ(json["function"], 3);
    EXPECT_EQ(json["type"], "Alphanummeric");
    EXPECT_EQ(json["corrected_bits"], 4);
    EXPECT_EQ(json["uncorrectable"], true);
    // Up to 127 the text comes back as it was; the bytes above are read as Latin-1.
    const std::string back = json["text"];
    EXPECT_EQ(back.substr(0, 127), text.substr(0, 127));
    EXPECT_EQ(nlohmann::json::parse(JsonString("\"\\\x01\x7f")), "\"\\\x01\x7f");
}

TEST(PageJsonTest, TheDecoderWritesOneObjectPerPage) {
    DecoderHarness harness;
    std::ostringstream out;
    struct JsonWriter final : PageSink {
        explicit JsonWriter(std::ostream& to) : out(to) {}
        void Accept(const PageRecord& page) override { out << PageJson(page) << '\n'; }
        std::ostream& out;
    } writer(out);
    harness.AddSink(writer);
    harness.ResetForRun();
    const auto samples =
        pocsag::TransmitU8({{.ric = 1234567,
                             .coding = pocsag::Coding::Alphanumeric,
                             .text = "Quote \" and backslash \\"},
                            {.ric = 11111, .coding = pocsag::Coding::Numeric, .text = "12345"}});
    harness.decoder.ProcessBuffer({samples.data(), samples.size()});
    std::istringstream lines(out.str());
    std::vector<nlohmann::json> records;
    for (std::string line; std::getline(lines, line);)
        records.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["text"], "Quote \" and backslash \\");
    EXPECT_EQ(records[0]["ric"], 1234567);
    EXPECT_EQ(records[0]["function"], 3);
    EXPECT_EQ(records[0]["baud"], 512);
    EXPECT_EQ(records[0]["uncorrectable"], false);
    EXPECT_EQ(records[0]["time"], "1970-01-01T00:00:00Z");
    EXPECT_EQ(records[1]["type"], "Nummeric");
    EXPECT_EQ(records[1]["text"], "12345");
    EXPECT_EQ(records[1]["function"], 0);
}

// Source, position and added fields come after the record's own, only when there is something to
// say: readers of the first fields stay right.
TEST(PageJsonTest, SourcePositionAndAddedFieldsFollowTheRecordsOwn) {
    PageRecord page{.ric = 8, .function = 0, .type = "Nummeric", .text = "123"};
    const std::string own =
        R"({"time":"1970-01-01T00:00:00Z","baud":512,"ric":8,"function":0,"type":"Nummeric",)"
        R"("text":"123","corrected_bits":0,"uncorrectable":false)";
    EXPECT_EQ(PageJson(page), own + "}");
    page.source = "/rec/a \"b\".wav";
    page.position = 12.3456;
    EXPECT_EQ(PageJson(page), own + R"(,"source":"/rec/a \"b\".wav","position":12.346})");
    page.source = {};
    page.position = 0.0;
    EXPECT_EQ(PageJson(page, {{"alias", "\"Pager\""}}),
              own + R"(,"position":0.000,"alias":"Pager"})");
}

// A radio page names its channel in JSON, after its reception line and before its log line; an
// audio page's lines stay as they always were.
TEST(PageJsonTest, ARadioPageCarriesItsFrequencyEverywhere) {
    PageRecord page{.ric = 8, .function = 0, .type = "Nummeric", .text = "123"};
    const Timestamper clock = FixedClock();
    const std::string reception = PageViewLines(page, clock)[0];
    EXPECT_TRUE(reception.ends_with(" 512 Bps"));
    EXPECT_EQ(PageLogLine(page), "Nummeric  RIC=8  Data: 123");
    EXPECT_EQ(PageJson(page).find("frequency"), std::string::npos);
    const std::vector<std::pair<std::int64_t, std::string>> cases = {{466075000, "466.075 MHz"},
                                                                     {466087500, "466.0875 MHz"},
                                                                     {152012345, "152.012345 MHz"},
                                                                     {1000000000, "1000.000 MHz"}};
    for (const auto& [hz, text] : cases) {
        page.frequencyHz = hz;
        EXPECT_EQ(PageViewLines(page, clock)[0], reception + "  " + text);
        EXPECT_EQ(PageLogLine(page), text + "  Nummeric  RIC=8  Data: 123");
        EXPECT_EQ(nlohmann::json::parse(PageJson(page))["frequency"], hz);
    }
}

// A FLEX page's view and log lines give its cycle and frame after the mode, as two and three
// digits, where the frame information word was read; before a radio page's channel.
TEST(PageJsonTest, FlexLinesShowCycleAndFrameWhereKnown) {
    PageRecord page{.ric = 123456, .type = "Alphanumeric", .text = "HELLO"};
    page.protocol = Protocol::kFlex;
    page.mode = "FLEX 3200/4";
    const Timestamper clock = FixedClock();
    const std::string time = clock.FormatTimestamp(page.received);
    const struct {
        int cycle;
        int frame;
        std::int64_t hz;
        std::string reception;
        std::string log;
    } cases[] = {
        {4, 10, 0, " FLEX 3200/4  04.010", "FLEX 3200/4  04.010  "},
        {14, 127, 0, " FLEX 3200/4  14.127", "FLEX 3200/4  14.127  "},
        {0, 0, 0, " FLEX 3200/4  00.000", "FLEX 3200/4  00.000  "},
        {-1, -1, 0, " FLEX 3200/4", "FLEX 3200/4  "},
        {3, 5, 466075000, " FLEX 3200/4  03.005  466.075 MHz",
         "466.075 MHz  FLEX 3200/4  03.005  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reception);
        page.cycle = c.cycle;
        page.frame = c.frame;
        page.frequencyHz = c.hz;
        const auto lines = PageViewLines(page, clock);
        EXPECT_EQ(lines[0], time + c.reception);
        EXPECT_EQ(lines[1], "Alphanumeric  CAPCODE=000123456");
        EXPECT_EQ(PageLogLine(page), c.log + "Alphanumeric  CAPCODE=000123456  Data: HELLO");
    }
}

// A position is printed in full or not at all: three decimals while they fit, the shortest exact
// form past that, nothing when it is negative, infinite or not a number.
TEST(PageJsonTest, EveryPositionIsAJsonNumberOrLeftOut) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double position;
        std::string json;
    } cases[] = {
        {1.0005, R"(,"position":1.000)"},  // the double just below 1.0005
        {-0.0, R"(,"position":0.000)"},
        {999999999999999.9, R"(,"position":999999999999999.875)"},
        {1e15, R"(,"position":1e+15)"},
        {1e308, R"(,"position":1e+308)"},
        {std::numeric_limits<double>::max(), R"(,"position":1.7976931348623157e+308)"},
        {-1.0, ""},
        {-1e308, ""},
        {inf, ""},
        {-inf, ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        PageRecord page{.ric = 8, .type = "Nummeric", .text = "1"};
        page.position = c.position;
        const std::string json = PageJson(page);
        EXPECT_TRUE(json.ends_with(R"("uncorrectable":false)" + c.json + "}")) << json;
        EXPECT_NO_THROW(nlohmann::json::parse(json)) << json;
    }
}

// A file name that is UTF-8 stays UTF-8 (its control characters escaped); one that is not is
// written byte by byte as Latin-1, as page texts are.
TEST(PageJsonTest, NamesKeepTheirUtf8) {
    const struct {
        std::string name;
        std::string json;
        std::string parsed;
    } cases[] = {
        {"utf8-\xc3\xa9.wav", "\"utf8-\xc3\xa9.wav\"", "utf8-\xc3\xa9.wav"},
        {"\xe2\x82\xac \xf0\x9f\x93\x9f", "\"\xe2\x82\xac \xf0\x9f\x93\x9f\"",
         "\xe2\x82\xac \xf0\x9f\x93\x9f"},
        {"a\"b\\c\x1b[1m\x7f", R"("a\"b\\c\u001b[1m\u007f")", "a\"b\\c\x1b[1m\x7f"},
        {"csi\xc2\x9b", R"("csi\u009b")", "csi\xc2\x9b"},
        {"bad-\xff.wav", R"("bad-\u00ff.wav")", "bad-\xc3\xbf.wav"},
        // Overlong, surrogate and cut-short forms are not UTF-8.
        {"\xc0\xaf", R"("\u00c0\u00af")", "\xc3\x80\xc2\xaf"},
        {"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")", "\xc3\xad\xc2\xa0\xc2\x80"},
        {"\xc3", R"("\u00c3")", "\xc3\x83"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonUtf8String(c.name), c.json);
        EXPECT_EQ(nlohmann::json::parse(JsonUtf8String(c.name)).get<std::string>(), c.parsed);
    }
}

}  // namespace
