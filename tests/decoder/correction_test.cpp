// Error correction through the chain: mended codewords and syncs, the mark on pages that kept an
// error, and the classic behaviour with the option off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "decoder/decoder.h"
#include "decoder/page_format.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/page_lines.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"

namespace {

using pocsag::Coding;
using pocsag::Page;

const std::vector<Page> kPages = {
    {.ric = 1234567, .coding = Coding::Alphanumeric, .text = "Mended on the way"},
    {.ric = 11111, .coding = Coding::Numeric, .text = "0123456789"},
    {.ric = 42,
     .coding = Coding::Alphanumeric,
     .text = "A longer page that runs across the end of its batch into the next one."},
};

// Flips `errors` distinct random bits of every codeword, the syncs included.
std::vector<std::uint32_t> WithErrors(std::vector<std::uint32_t> words, int errors,
                                      std::uint32_t seed) {
    std::mt19937 random(seed);
    for (std::uint32_t& word : words) {
        std::uint32_t mask = 0;
        while (std::popcount(mask) < errors) mask |= 1u << (random() % 32);
        word ^= mask;
    }
    return words;
}

class CorrectionTest : public ::testing::Test {
  protected:
    std::vector<std::string> Decode(const std::vector<std::uint32_t>& words, bool correct,
                                    bool inverted = false) {
        view.lines.clear();
        options.correct = correct;
        harness.ResetForRun();
        const auto samples =
            pocsag::RenderU8(pocsag::TransmissionBits(words), {.inverted = inverted});
        decoder.ProcessBuffer({samples.data(), samples.size()});
        return PagesInView(view.lines);
    }
    static std::vector<std::string> Expected(const std::vector<Page>& pages) {
        std::vector<std::string> lines;
        for (const Page& page : pages) lines.push_back(ExpectedPageLine(page));
        return lines;
    }

    DecoderHarness harness;
    RecordingView& view = harness.view;
    DecoderOptions& options = harness.options;
    LogFile& log = harness.log;
    Decoder& decoder = harness.decoder;
};

TEST_F(CorrectionTest, TwoErrorsInEveryCodewordAndSyncAreMendedInBothPolarities) {
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "normal");
        const auto words = WithErrors(pocsag::Batches(kPages), 2, inverted ? 5 : 6);
        EXPECT_EQ(Decode(words, true, inverted), Expected(kPages));
        EXPECT_TRUE(Decode(words, false, inverted).empty());  // no sync is ever found as received
    }
}

TEST_F(CorrectionTest, CorrectedBitsAreCounted) {
    auto words = pocsag::Batches({kPages[0]});
    words[1 + (kPages[0].ric & 7) * 2] ^= 0x3;         // two bits of the address codeword
    words[2 + (kPages[0].ric & 7) * 2] ^= 0x80000000;  // one bit of the first message codeword
    EXPECT_EQ(Decode(words, true), Expected({kPages[0]}));
    ASSERT_EQ(harness.pages.size(), 1u);
    EXPECT_EQ(harness.pages[0].correctedBits, 3);
}

TEST_F(CorrectionTest, APageWithAnUnmendableCodewordCarriesTheMarkInViewAndLog) {
    const auto path =
        std::filesystem::temp_directory_path() / ("pelorand-mark-" + std::to_string(::getpid()));
    ASSERT_FALSE(log.Create(path.string()));
    auto words = pocsag::Batches({kPages[0], kPages[1]});
    const std::size_t firstMessage = 2 + (kPages[0].ric & 7) * 2;
    words[firstMessage] ^= 0x00700000;  // three wrong bits in the first page's text
    const auto pages = Decode(words, true);
    ASSERT_EQ(pages.size(), 2u);
    const std::string header = PageHeaderLine("Alphanummeric", 1234567, true);
    EXPECT_EQ(header, "Alphanummeric  RIC=1234567  [damaged]");
    EXPECT_NE(std::find(view.lines.begin(), view.lines.end(), header), view.lines.end());
    EXPECT_EQ(pages[1], ExpectedPageLine(kPages[1]));  // the next page is clean again
    log.Close();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("Alphanummeric  RIC=1234567  [damaged]  Data: ", 0), 0u)
        << text.str();
    EXPECT_NE(text.str().find("\r\n" + ExpectedPageLine(kPages[1]) + "\r\n"), std::string::npos);
    std::filesystem::remove(path);
}

TEST_F(CorrectionTest, AnUnmendableCodewordThatLooksLikeAnAddressStillMarksThePageItEnds) {
    auto words = pocsag::Batches({kPages[2]});
    const std::size_t address = 1 + (kPages[2].ric & 7) * 2;
    words[address + 3] = pocsag::AddressCodeword(999, 0) ^ 0x7;  // in the middle of the text
    const auto pages = Decode(words, true);
    ASSERT_FALSE(pages.empty());
    EXPECT_NE(pages[0].find(kDamagedMark), std::string::npos) << pages[0];
    for (const auto& page : pages) EXPECT_NE(page, ExpectedPageLine(kPages[2]));
}

TEST_F(CorrectionTest, ALostSyncInsideAPageMarksItWhenCorrecting) {
    auto words = pocsag::Batches({kPages[2]});
    ASSERT_GE(words.size(), 34u);
    words[17] ^= 0x000000FF;  // eight wrong bits: beyond what a sync at a batch end may carry
    const auto pages = Decode(words, true);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find(kDamagedMark), std::string::npos) << pages[0];
    // Without correction the cut page is printed as the classic decoder always did.
    const auto classic = Decode(words, false);
    ASSERT_EQ(classic.size(), 1u);
    EXPECT_EQ(classic[0].find(kDamagedMark), std::string::npos);
}

TEST_F(CorrectionTest, SyncWithThreeErrorsIsNotFoundButPassesAtABatchEnd) {
    auto words = pocsag::Batches({kPages[2]});
    words[0] ^= 0x00010101;
    EXPECT_TRUE(Decode(words, true).empty());
    words[0] ^= 0x00010000;   // two errors
    words[17] ^= 0x80808080;  // four errors where the next sync is due
    EXPECT_EQ(Decode(words, true), Expected({kPages[2]}));
}

TEST_F(CorrectionTest, WeakPreambleIsFoundDespiteSingleBitErrors) {
    auto bits = pocsag::TransmissionBits(pocsag::Batches({kPages[0]}));
    for (std::size_t at = 40; at < 576; at += 40) bits[at] ^= 1;  // no 101 clean changes in a row
    const auto samples = pocsag::RenderU8(bits, {});
    for (bool correct : {false, true}) {
        view.lines.clear();
        options.correct = correct;
        harness.ResetForRun();
        decoder.ProcessBuffer({samples.data(), samples.size()});
        EXPECT_EQ(PagesInView(view.lines).size(), correct ? 1u : 0u);
    }
}

TEST_F(CorrectionTest, CleanTransmissionGivesTheClassicLines) {
    const auto words = pocsag::Batches(kPages);
    Decode(words, false);
    const auto classic = view.lines;
    Decode(words, true);
    EXPECT_EQ(view.lines, classic);
}

}  // namespace
