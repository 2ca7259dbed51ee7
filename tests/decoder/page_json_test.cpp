// JSON page records: valid JSON whatever the text holds, carrying every field of the page.
#include "decoder/page_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "decoder/decoder.h"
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

}  // namespace
