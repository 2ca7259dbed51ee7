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
    // From the start of a batch, so that an address at the first position gives its RIC as is.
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

}  // namespace
