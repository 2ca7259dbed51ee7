#include "decoder/checked_rules.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/decoder_harness.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"

namespace {

using pocsag::AddressCodeword;
using pocsag::MessageCodeword;

constexpr std::uint32_t kIdle = 0x7A89C197;
constexpr CodewordQuality kBroken{.uncorrectable = true};
constexpr CodewordQuality kDoubtful{.correctedBits = 2, .doubtful = true};
constexpr CodewordQuality kMended{.correctedBits = 1};
constexpr CodewordQuality kDoubleMended{.correctedBits = 2};
// Past the hard decoder's two bits, with a margin the soft decoder shows clean.
constexpr CodewordQuality kFarMended{.correctedBits = 3};
// A clean mend whose rivals together have odds of 1 in 830: two of them in a page are too many.
constexpr CodewordQuality kCloseRivals{.correctedBits = 1, .odds = 0.0012F};
// One bit mended, the flag bit: received as a message codeword.
constexpr CodewordQuality kFlagMended{.correctedBits = 1, .kindChanged = true};

struct Word {
    std::uint32_t codeword;
    CodewordQuality quality = {};
};

// The checked rules on their own, over the open message they share with the classic rules.
class CheckedRulesTest : public ::testing::Test, protected StageEnds {
  protected:
    CheckedRulesTest() { message.Configure(512, true); }
    static std::vector<std::string> Page(const std::string& header, const std::string& data) {
        return {FixedReceptionLine(), header, "Data: " + data, ""};
    }
    static std::vector<std::string> Join(std::vector<std::string> first,
                                         const std::vector<std::string>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    }
    // From the start of a batch, so that an address at the first position gives its RIC as is (one
    // further on adds its frame).
    void Feed(const std::vector<Word>& words) {
        std::int32_t position = 1;
        for (const Word& word : words) {
            rules.HandleCodeword(word.codeword, position, word.quality);
            ++position;
        }
    }

    OpenMessage message{output, pages, options, clock};
    CheckedRules rules{message};
};

TEST_F(CheckedRulesTest, WhatOpensEndsAndMarksAPage) {
    const std::uint32_t digits = pocsag::NumericCodewords("12345")[0];
    const std::uint32_t text = pocsag::AlphanumericCodewords("ok")[0];
    struct Case {
        const char* name;
        std::vector<Word> words;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"an address alone is a page with empty text",
         {{AddressCodeword(8, 1)}, {kIdle}},
         Page("Tone only  RIC=8", "")},
        {"text is read under every function",
         {{AddressCodeword(8, 2)}, {text}, {kIdle}},
         Page("Unknown  RIC=8", "ok")},
        {"a broken address opens no page",
         {{AddressCodeword(8, 0), kBroken}, {digits}, {kIdle}},
         {}},
        {"a doubtful address ends the open page, marked, and opens none",
         {{AddressCodeword(8, 0)},
          {digits},
          {AddressCodeword(16, 0), kDoubtful},
          {digits},
          {kIdle}},
         Page("Nummeric  RIC=8  [damaged]", "12345")},
        {"a broken message codeword still goes into its page, marked",
         {{AddressCodeword(8, 0)}, {digits, kBroken}, {kIdle}},
         Page("Nummeric  RIC=8  [damaged]", "12345")},
        {"a doubtful message codeword marks its page",
         {{AddressCodeword(8, 0)}, {digits, kDoubtful}, {kIdle}},
         Page("Nummeric  RIC=8  [damaged]", "12345")},
        {"a broken idle codeword ends the page, marked",
         {{AddressCodeword(8, 0)}, {digits}, {kIdle, kBroken}},
         Page("Nummeric  RIC=8  [damaged]", "12345")},
        {"a mended address with nothing after it is marked",
         {{AddressCodeword(8, 0), kMended}, {kIdle}},
         Page("Nummeric  RIC=8  [damaged]", "")},
        {"a mended address borne out by a message codeword is clean",
         {{AddressCodeword(8, 0), kMended}, {digits}, {kIdle}},
         Page("Nummeric  RIC=8", "12345")},
        {"an address mended past the hard decoder's reach may be a message codeword: the page it "
         "ends is marked, and so is the page it opens",
         {{AddressCodeword(8, 0)},
          {digits},
          {AddressCodeword(16, 0), kFarMended},
          {digits},
          {kIdle}},
         Join(Page("Nummeric  RIC=8  [damaged]", "12345"),
              Page("Nummeric  RIC=17  [damaged]", "12345"))},
        {"as is a page opened by an address with near rivals inside another",
         {{AddressCodeword(8, 0)},
          {digits},
          {AddressCodeword(16, 0), {.correctedBits = 1, .odds = 0.02F}},
          {digits},
          {kIdle}},
         Join(Page("Nummeric  RIC=8  [damaged]", "12345"),
              Page("Nummeric  RIC=17  [damaged]", "12345"))},
        {"an address far mended where no page was open opens a clean page",
         {{kIdle}, {AddressCodeword(16, 0), kFarMended}, {digits}, {kIdle}},
         Page("Nummeric  RIC=16", "12345")},
        {"an idle codeword mended past the hard decoder's reach, then a message codeword: the page "
         "may have gone on, marked",
         {{AddressCodeword(8, 0)}, {digits}, {kIdle, kFarMended}, {digits}, {kIdle}},
         Page("Nummeric  RIC=8  [damaged]", "12345")},
        {"an idle codeword mended past the hard decoder's reach, borne out by an idle one",
         {{AddressCodeword(8, 0)}, {digits}, {kIdle, kFarMended}, {kIdle}},
         Page("Nummeric  RIC=8", "12345")},
        {"an idle codeword mended past the hard decoder's reach, borne out by an address",
         {{AddressCodeword(8, 0)},
          {digits},
          {kIdle, kFarMended},
          {AddressCodeword(16, 1)},
          {kIdle}},
         Join(Page("Nummeric  RIC=8", "12345"), Page("Tone only  RIC=17", ""))},
        {"an idle codeword mended within the hard decoder's reach ends the page at once",
         {{AddressCodeword(8, 0)}, {digits}, {kIdle, kDoubleMended}, {digits}},
         Page("Nummeric  RIC=8", "12345")},
        {"an address mended out of a message codeword: the page it ends waits for the next page, "
         "marked if that one is",
         {{AddressCodeword(8, 0)},
          {digits},
          {AddressCodeword(16, 0), kFlagMended},
          {digits},
          {digits, kBroken},
          {kIdle}},
         Join(Page("Nummeric  RIC=8  [damaged]", "12345"),
              Page("Nummeric  RIC=17  [damaged]", "1234512345"))},
        {"and clean if that one is",
         {{AddressCodeword(8, 0)},
          {digits},
          {AddressCodeword(16, 0), kFlagMended},
          {digits},
          {kIdle}},
         Join(Page("Nummeric  RIC=8", "12345"), Page("Nummeric  RIC=17", "12345"))},
        {"one mend with near rivals is clean",
         {{AddressCodeword(8, 0)}, {digits, kCloseRivals}, {digits}, {kIdle}},
         Page("Nummeric  RIC=8", "1234512345")},
        {"one mend with rivals at odds of 1 in 300 is too many (the soft decoder takes it clean)",
         {{AddressCodeword(8, 0)}, {digits, {.correctedBits = 1, .odds = 0.0033F}}, {kIdle}},
         Page("Nummeric  RIC=8  [damaged]", "12345")},
        {"a mend of three bits must beat its rivals by more than one of two bits",
         {{AddressCodeword(8, 0)},
          {digits, {.correctedBits = 2, .odds = 0.0015F}},
          {kIdle},
          {AddressCodeword(16, 0)},
          {digits, {.correctedBits = 3, .odds = 0.0015F}},
          {kIdle}},
         Join(Page("Nummeric  RIC=8", "12345"), Page("Nummeric  RIC=17  [damaged]", "12345"))},
        {"two mends with near rivals in one page are too many",
         {{AddressCodeword(8, 0)}, {digits, kCloseRivals}, {digits, kCloseRivals}, {kIdle}},
         Page("Nummeric  RIC=8  [damaged]", "1234512345")},
        {"the odds of the address count with the page's",
         {{AddressCodeword(8, 0), kCloseRivals}, {digits, kCloseRivals}, {kIdle}},
         Page("Nummeric  RIC=8  [damaged]", "12345")},
        {"an idle codeword with near rivals leaves the page's end in doubt",
         {{AddressCodeword(8, 0)}, {digits}, {kIdle, {.correctedBits = 1, .odds = 0.02F}}, {kIdle}},
         Page("Nummeric  RIC=8", "12345")},
        {"one broken codeword before an address is noise: the page is clean",
         {{digits, kBroken}, {AddressCodeword(16, 0)}, {digits}, {kIdle}},
         Page("Nummeric  RIC=16", "12345")},
        {"after a cluster of broken codewords the stream may be out of step: the page is marked",
         {{digits, kBroken},
          {kIdle},
          {digits, kBroken},
          {AddressCodeword(24, 0)},
          {digits},
          {kIdle}},
         Page("Nummeric  RIC=25  [damaged]", "12345")},
        {"so is the next page, while the cluster is near",
         {{digits, kBroken},
          {digits, kBroken},
          {AddressCodeword(24, 1)},
          {AddressCodeword(32, 1)},
          {kIdle}},
         Join(Page("Tone only  RIC=25  [damaged]", ""), Page("Tone only  RIC=33  [damaged]", ""))},
        {"eight codewords on, the stream is trusted again",
         {{digits, kBroken},
          {digits, kBroken},
          {kIdle},
          {kIdle},
          {kIdle},
          {kIdle},
          {kIdle},
          {kIdle},
          {kIdle},
          {AddressCodeword(80, 0)},
          {digits},
          {kIdle}},
         Page("Nummeric  RIC=84", "12345")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rules.ResetAssembler();
        view.lines.clear();
        Feed(c.words);
        EXPECT_EQ(view.lines, c.lines);
        EXPECT_FALSE(message.messagePending());
    }
}

TEST_F(CheckedRulesTest, AnAddressAloneIsAPageOnlyWhenItsKindIsDecoded) {
    struct Case {
        const char* name;
        int function;
        bool numeric, alphanumeric, textForEveryFunction;
        bool page;
    };
    for (const Case& c :
         {Case{"numeric", 0, true, false, false, true},
          Case{"numeric off", 0, false, true, true, false},
          Case{"tone only", 1, false, true, true, true},
          Case{"tone only, text read under function 3 alone", 1, true, true, false, false},
          Case{"alphanumeric off", 3, true, false, true, false}}) {
        SCOPED_TRACE(c.name);
        options.numeric = c.numeric;
        options.alphanumeric = c.alphanumeric;
        message.Configure(512, c.textForEveryFunction);
        rules.ResetAssembler();
        view.lines.clear();
        Feed({{AddressCodeword(8, c.function)}, {kIdle}});
        EXPECT_EQ(view.lines.size(), c.page ? 4u : 0u);
    }
}

TEST_F(CheckedRulesTest, TheEndOfTheInputShowsTheOpenPage) {
    struct Case {
        const char* name;
        std::function<void(CheckedRules&)> end;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"whole", [](CheckedRules& r) { r.EndOfInput(false); }, Page("Nummeric  RIC=8", "12345")},
        {"cut short", [](CheckedRules& r) { r.EndOfInput(true); },
         Page("Nummeric  RIC=8  [damaged]", "12345")},
        {"sync lost", [](CheckedRules& r) { r.SyncLost(false); }, Page("Nummeric  RIC=8", "12345")},
        {"sync lost, marked", [](CheckedRules& r) { r.SyncLost(true); },
         Page("Nummeric  RIC=8  [damaged]", "12345")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rules.ResetAssembler();
        view.lines.clear();
        Feed({{AddressCodeword(8, 0)}, {pocsag::NumericCodewords("12345")[0]}});
        c.end(rules);
        EXPECT_EQ(view.lines, c.lines);
        EXPECT_FALSE(message.messagePending());
    }
}

TEST_F(CheckedRulesTest, ASyncCodewordWithManyWrongBitsCountsAsABrokenOne) {
    const std::uint32_t digits = pocsag::NumericCodewords("12345")[0];
    for (const auto& [wrongBits, header] :
         {std::pair{2, "Nummeric  RIC=8"}, std::pair{3, "Nummeric  RIC=8  [damaged]"}}) {
        SCOPED_TRACE(wrongBits);
        rules.ResetAssembler();
        view.lines.clear();
        Feed({{digits, kBroken}});
        rules.SyncSeen(wrongBits);
        Feed({{AddressCodeword(8, 0)}, {digits}, {kIdle}});
        EXPECT_EQ(view.lines, Page(header, "12345"));
    }
}

// A page's mends against the error rate measured on its transmission: eight sync codewords
// before it, exact or with two wrong bits each (a quiet channel at about 2%, a noisy one at 5%).
TEST_F(CheckedRulesTest, APageIsCleanOnlyWhenItsMendsArePlausibleOnTheChannel) {
    const std::uint32_t digits = pocsag::NumericCodewords("12345")[0];
    constexpr CodewordQuality kFourMended{.correctedBits = 4};
    struct Case {
        const char* name;
        int syncWrongBits;
        bool lost;  // the transmission ended after the syncs: the next one is measured afresh
        std::vector<Word> words;
        std::vector<std::string> lines;
        int syncs = 8;
    };
    // Sync codewords enough for the rules that wait for two batches of measurement.
    constexpr int kMeasured = 40;
    const Case cases[] = {
        {"two mends of four bits on a quiet channel are clean",
         0,
         false,
         {{AddressCodeword(8, 0)}, {digits, kFourMended}, {digits, kFourMended}, {kIdle}},
         Page("Nummeric  RIC=8", "1234512345")},
        {"on a noisy channel they are more than its errors make plausible",
         2,
         false,
         {{AddressCodeword(8, 0)}, {digits, kFourMended}, {digits, kFourMended}, {kIdle}},
         Page("Nummeric  RIC=8  [damaged]", "1234512345")},
        {"on a noisy channel one mend with near rivals is too many",
         2,
         false,
         {{AddressCodeword(8, 0)}, {digits, kCloseRivals}, {kIdle}},
         Page("Nummeric  RIC=8  [damaged]", "12345")},
        {"an address alone on a quiet channel is a page",
         0,
         false,
         {{AddressCodeword(8, 1)}, {kIdle}},
         Page("Tone only  RIC=8", "")},
        {"on a noisy channel it may be an idle codeword read wrongly",
         2,
         false,
         {{AddressCodeword(8, 1)}, {kIdle}},
         Page("Tone only  RIC=8  [damaged]", "")},
        {"on a noisy channel an address mended inside a page may be a message codeword: both "
         "pages are marked",
         2,
         false,
         {{AddressCodeword(8, 0)}, {digits}, {AddressCodeword(16, 0), kMended}, {digits}, {kIdle}},
         Join(Page("Nummeric  RIC=8  [damaged]", "12345"),
              Page("Nummeric  RIC=17  [damaged]", "12345"))},
        {"on a quiet channel it is clean",
         0,
         false,
         {{AddressCodeword(8, 0)}, {digits}, {AddressCodeword(16, 0), kMended}, {digits}, {kIdle}},
         Join(Page("Nummeric  RIC=8", "12345"), Page("Nummeric  RIC=17", "12345"))},
        {"early in a transmission an address mended by three bits is judged by its odds alone",
         2,
         false,
         {{kIdle}, {AddressCodeword(16, 0), kFarMended}, {digits}, {kIdle}},
         Page("Nummeric  RIC=16", "12345")},
        {"on a measured noisy channel it is a guess",
         2,
         false,
         {{kIdle}, {AddressCodeword(16, 0), kFarMended}, {digits}, {kIdle}},
         Page("Nummeric  RIC=16  [damaged]", "12345"),
         kMeasured},
        {"a noisy transmission that has ended does not count against the next",
         2,
         true,
         {{AddressCodeword(8, 0)}, {digits, kCloseRivals}, {kIdle}},
         Page("Nummeric  RIC=8", "12345")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rules.ResetAssembler();
        view.lines.clear();
        for (int sync = 0; sync < c.syncs; ++sync) rules.SyncSeen(c.syncWrongBits);
        if (c.lost) rules.SyncLost(false);
        Feed(c.words);
        EXPECT_EQ(view.lines, c.lines);
    }
}

// After a long exact stretch a codeword that took three or more errors is rarer than a mend gone
// wrong (a burst the reliabilities did not see, or fewer errors mended into another codeword); on
// a channel that makes such errors now and then it is what noise does.
TEST_F(CheckedRulesTest, AMendTooLargeForAQuietChannelMarksItsPage) {
    const std::uint32_t digits = pocsag::NumericCodewords("12345")[0];
    struct Case {
        const char* name;
        int syncs;
        int syncWrongBits;
        CodewordQuality mend;
        bool marked;
    };
    const Case cases[] = {
        {"four bits after a hundred exact codewords", 100, 0, {.correctedBits = 4}, true},
        {"three bits after a hundred exact codewords", 100, 0, {.correctedBits = 3}, true},
        {"two bits after a hundred exact codewords", 100, 0, {.correctedBits = 2}, false},
        {"four bits after a hundred codewords with one wrong bit each",
         100,
         1,
         {.correctedBits = 4},
         false},
        {"four bits early in a transmission", 4, 0, {.correctedBits = 4}, false},
        {"four bits in a quiet codeword", 100, 0, {.correctedBits = 4, .quiet = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rules.ResetAssembler();
        view.lines.clear();
        for (int sync = 0; sync < c.syncs; ++sync) rules.SyncSeen(c.syncWrongBits);
        Feed({{AddressCodeword(8, 0)}, {digits, c.mend}, {kIdle}});
        EXPECT_EQ(view.lines,
                  Page(c.marked ? "Nummeric  RIC=8  [damaged]" : "Nummeric  RIC=8", "12345"));
    }
}

}  // namespace
