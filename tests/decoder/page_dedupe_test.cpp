// The dedupe stage alone: pages made by hand, their time set by where in the audio they were
// complete. The same page from another bit rate, another channel or sent again within the window
// is passed on once, then as repeats with their count and channels; a tone-only page and a text
// page never merge; a clean copy after a damaged one is shown; the window's edge in a table.
#include "decoder/page_dedupe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/page_json.h"

namespace {

constexpr std::int32_t kRate = 22050;

// What reached the sinks: "page" or "repeat N [channels]", with the copy's text and bit rate.
class Heard final : public PageSink {
  public:
    void Accept(const PageRecord& page) override { lines.push_back("page " + Describe(page)); }
    void AcceptRepeat(const PageRecord& copy, const PageRepeat& repeat) override {
        std::string channels;
        for (const std::int64_t hz : repeat.channelsHz)
            channels += (channels.empty() ? "" : ",") + std::to_string(hz);
        lines.push_back("repeat " + std::to_string(repeat.count) + " [" + channels + "] " +
                        Describe(copy));
    }
    std::vector<std::string> lines;

  private:
    static std::string Describe(const PageRecord& page) {
        return std::to_string(page.ric) + "/" + std::to_string(page.function) + " " +
               std::string(page.type) + " \"" + std::string(page.text) + "\" " +
               std::to_string(page.bitRate) + (page.damaged ? " damaged" : "");
    }
};

PageRecord Page(double seconds, std::string_view text, std::int32_t bitRate = 1200,
                std::int64_t frequencyHz = 0) {
    PageRecord page;
    page.ric = 1234567;
    page.function = 3;
    page.type = text.empty() ? "Tone only" : "Alphanummeric";
    page.text = text;
    page.bitRate = bitRate;
    page.frequencyHz = frequencyHz;
    page.atSample = static_cast<std::int64_t>(seconds * kRate);
    page.sampleRate = kRate;
    return page;
}

TEST(PageDedupe, OnePageFromAnotherRateChannelOrSentAgainIsPassedOnOnceThenAsRepeats) {
    Heard heard;
    PageDedupe dedupe(heard);
    dedupe.ResetForRun(60);
    dedupe.Accept(Page(1.0, "FIRE MAIN ST", 1200, 466075000));
    dedupe.Accept(Page(1.5, "FIRE MAIN ST", 512, 466075000));    // another bit rate
    dedupe.Accept(Page(2.0, "FIRE MAIN ST", 1200, 466350000));   // another channel
    dedupe.Accept(Page(31.0, "FIRE MAIN ST", 1200, 466075000));  // sent again
    const std::vector<std::string> expected = {
        "page 1234567/3 Alphanummeric \"FIRE MAIN ST\" 1200",
        "repeat 1 [466075000] 1234567/3 Alphanummeric \"FIRE MAIN ST\" 512",
        "repeat 2 [466075000,466350000] 1234567/3 Alphanummeric \"FIRE MAIN ST\" 1200",
        "repeat 3 [466075000,466350000] 1234567/3 Alphanummeric \"FIRE MAIN ST\" 1200",
    };
    EXPECT_EQ(heard.lines, expected);
}

TEST(PageDedupe, PagesThatDifferInAnyPartOfThemAreNeverMerged) {
    const struct {
        const char* what;
        PageRecord second;
    } cases[] = {
        {"tone only to the same RIC", Page(2, "")},
        {"another text", Page(2, "FIRE MAIN ST.")},
        {"another RIC",
         [] {
             PageRecord page = Page(2, "FIRE MAIN ST");
             page.ric = 1234568;
             return page;
         }()},
        {"another function",
         [] {
             PageRecord page = Page(2, "FIRE MAIN ST");
             page.function = 0;
             return page;
         }()},
        {"another protocol",
         [] {
             PageRecord page = Page(2, "FIRE MAIN ST");
             page.protocol = Protocol::kFlex;
             return page;
         }()},
        {"numeric with the same characters",
         [] {
             PageRecord page = Page(2, "FIRE MAIN ST");
             page.type = "Nummeric";
             return page;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Heard heard;
        PageDedupe dedupe(heard);
        dedupe.ResetForRun(60);
        dedupe.Accept(Page(1, "FIRE MAIN ST"));
        dedupe.Accept(c.second);
        ASSERT_EQ(heard.lines.size(), 2u);
        EXPECT_TRUE(heard.lines[1].starts_with("page ")) << heard.lines[1];
    }
    // Two tone-only pages to one RIC are the same page.
    Heard heard;
    PageDedupe dedupe(heard);
    dedupe.ResetForRun(60);
    dedupe.Accept(Page(1, ""));
    dedupe.Accept(Page(5, ""));
    EXPECT_EQ(heard.lines, (std::vector<std::string>{
                               "page 1234567/3 Tone only \"\" 1200",
                               "repeat 1 [0] 1234567/3 Tone only \"\" 1200",
                           }));
}

TEST(PageDedupe, ACleanCopyAfterADamagedOneIsShownAndLaterCopiesRepeatIt) {
    Heard heard;
    PageDedupe dedupe(heard);
    dedupe.ResetForRun(60);
    PageRecord damaged = Page(1, "FIRE MAIN ST");
    damaged.damaged = true;
    dedupe.Accept(damaged);
    PageRecord damagedAgain = Page(2, "FIRE MAIN ST");
    damagedAgain.damaged = true;
    dedupe.Accept(damagedAgain);
    dedupe.Accept(Page(3, "FIRE MAIN ST"));
    dedupe.Accept(Page(4, "FIRE MAIN ST"));
    PageRecord damagedLater = Page(5, "FIRE MAIN ST");
    damagedLater.damaged = true;
    dedupe.Accept(damagedLater);
    const std::vector<std::string> expected = {
        "page 1234567/3 Alphanummeric \"FIRE MAIN ST\" 1200 damaged",
        "repeat 1 [0] 1234567/3 Alphanummeric \"FIRE MAIN ST\" 1200 damaged",
        "page 1234567/3 Alphanummeric \"FIRE MAIN ST\" 1200",
        "repeat 1 [0] 1234567/3 Alphanummeric \"FIRE MAIN ST\" 1200",
        "repeat 2 [0] 1234567/3 Alphanummeric \"FIRE MAIN ST\" 1200 damaged",
    };
    EXPECT_EQ(heard.lines, expected);
    // A damaged copy whose errors changed the text is a page of its own, the clean one too.
    Heard other;
    PageDedupe again(other);
    again.ResetForRun(60);
    PageRecord garbled = Page(1, "FIRE MAIN S\x7F");
    garbled.damaged = true;
    again.Accept(garbled);
    again.Accept(Page(2, "FIRE MAIN ST"));
    ASSERT_EQ(other.lines.size(), 2u);
    EXPECT_EQ(other.lines[1], "page 1234567/3 Alphanummeric \"FIRE MAIN ST\" 1200");
}

TEST(PageDedupe, TheWindowRunsFromTheCopyPassedOn) {
    const struct {
        double window;
        double second;  // seconds after the first copy
        bool repeat;
    } cases[] = {
        {60, 0.0, true},    {60, 59.9, true}, {60, 60.0, true},  {60, 60.1, false},
        {60, 600.0, false}, {10, 10.0, true}, {10, 10.1, false}, {0.5, 0.4, true},
        {0, 0.0, false},    {0, 1.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.window) + " s window, copy after " +
                     std::to_string(c.second) + " s");
        Heard heard;
        PageDedupe dedupe(heard);
        dedupe.ResetForRun(c.window);
        dedupe.Accept(Page(100, "FIRE MAIN ST"));
        dedupe.Accept(Page(100 + c.second, "FIRE MAIN ST"));
        ASSERT_EQ(heard.lines.size(), 2u);
        EXPECT_EQ(heard.lines[1].starts_with("repeat "), c.repeat) << heard.lines[1];
    }
    // Measured from the copy shown, not the last repeat: a page sent every 40 s is shown again
    // once the window has passed since it was shown.
    Heard heard;
    PageDedupe dedupe(heard);
    dedupe.ResetForRun(60);
    for (const double at : {0.0, 40.0, 80.0, 120.0}) dedupe.Accept(Page(at, "FIRE MAIN ST"));
    const std::vector<std::string> starts = {"page", "repeat", "page", "repeat"};
    ASSERT_EQ(heard.lines.size(), starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i)
        EXPECT_TRUE(heard.lines[i].starts_with(starts[i])) << heard.lines[i];
}

TEST(PageDedupe, ARunStartsWithNothingRemembered) {
    Heard heard;
    PageDedupe dedupe(heard);
    dedupe.ResetForRun(60);
    dedupe.Accept(Page(1, "FIRE MAIN ST"));
    dedupe.ResetForRun(60);
    dedupe.Accept(Page(2, "FIRE MAIN ST"));
    ASSERT_EQ(heard.lines.size(), 2u);
    EXPECT_TRUE(heard.lines[1].starts_with("page ")) << heard.lines[1];
}

TEST(PageDedupe, ARepeatsJsonRecordCarriesItsCountAndChannels) {
    const PageRecord copy = Page(2, "FIRE MAIN ST", 512, 466350000);
    const std::int64_t channels[] = {466075000, 466350000};
    const std::string json = RepeatJson(copy, {2, channels});
    EXPECT_TRUE(json.starts_with(PageJson(copy).substr(0, PageJson(copy).size() - 1)));
    EXPECT_TRUE(json.ends_with(",\"repeat\":2,\"channels\":[466075000,466350000]}")) << json;
}

}  // namespace
