// Pages under several impairments at once (a sound card's high-pass, a DC offset, a transmitter's
// clock error, 8-bit input), on transmissions where the decoder once showed wrong pages clean: a
// page cut short by a message codeword mended into an address, pages read from a stream out of
// step, a page whose first characters were mended wrongly, an address and text mended over bits
// the receiver was sure of, runs of equal bits drooped by the high-pass. Whatever it finds there,
// no page it shows clean may be other than sent; and the high-pass alone costs few pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bench/ladder_signal.h"
#include "decoder/decoder.h"
#include "decoder/page_format.h"
#include "tests/support/decode_wave_file.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/page_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_writer.h"

namespace {

constexpr int kRate = 22050;
constexpr double kDcShare = 0.2;  // of the swing

struct Impairments {
    const char* name;
    int baud;
    double highpass;  // Hz, first-order, after the noise; 0: none
    double ppm;       // the transmitter's clock error
    double ebN0;
    std::uint32_t seed;
    int bits = 8;  // of the WAV file's samples
    double dc = kDcShare;
};

// The transmission through a low-pass at twice the bit rate, noise, the high-pass, the offset, as
// a WAV file (8-bit unless the row says otherwise).
void WriteTransmission(const std::filesystem::path& path, const Impairments& row) {
    const auto bits = pocsag::TransmissionBits(pocsag::Batches(ladder::LadderPages()));
    std::vector<double> levels = ladder::Render(
        bits, kRate, ladder::SigmaFor(row.ebN0, kRate / static_cast<double>(row.baud)), row.seed,
        row.baud * (1 + row.ppm * 1e-6), 2.0 * row.baud);
    const double a = 1 / (1 + 2 * M_PI * row.highpass / kRate);
    double previousIn = 0;
    double previousOut = 0;
    for (double& level : levels) {
        previousOut = a * (previousOut + level - previousIn);
        previousIn = level;
        level = previousOut + row.dc * 2 * ladder::kAmplitude;
    }
    const wave::Format format{.sampleRate = kRate,
                              .bitsPerSample = static_cast<std::uint16_t>(row.bits)};
    wave::WriteFile(path, wave::File(format, wave::EncodeLevels(format, {levels})));
}

// The view lines of the ladder's page texts as the enhanced decoder shows them when exact.
std::vector<std::string> ExpectedLines() {
    std::vector<std::string> expected;
    for (const pocsag::Page& page : ladder::LadderPages())
        expected.push_back(ExpectedPageLine(page));
    return expected;
}

// The page lines the enhanced decoder, listening at every rate, shows for the row's transmission.
std::vector<std::string> DecodedPages(const std::filesystem::path& dir, const Impairments& row) {
    WriteTransmission(dir / "pages.wav", row);
    DecoderHarness harness;
    harness.options.correct = true;
    harness.options.robust = true;
    harness.options.baud = DecoderOptions::kBaudAuto;
    harness.ResetForRun();
    EXPECT_FALSE(DecodeWaveFile(harness.decoder, dir / "pages.wav").has_value());
    return PagesInView(harness.view.lines);
}

TEST(CompoundImpairments, NoPageShownCleanIsOtherThanSent) {
    const Impairments rows[] = {
        {"512 bit/s, 4 dB, 50 Hz, -1000 ppm: first characters mended wrongly", 512, 50, -1000, 4,
         79207},
        {"2400 bit/s, 6 dB, 300 Hz, -1000 ppm: a page cut by a mended address", 2400, 300, -1000, 6,
         546428},
        {"2400 bit/s, 6 dB, 300 Hz, +1000 ppm: addresses read out of step", 2400, 300, 1000, 6,
         593942},
        // The high-pass's droop makes errors in bits the receiver was sure of: the mends that undo
        // them can be wrong however far ahead of their rivals they seem.
        {"512 bit/s, 12 dB, 300 Hz, +1000 ppm: a wrong address and wrong text mended over sure "
         "bits",
         512, 300, 1000, 12, 198992},
        {"1200 bit/s, 8 dB, 300 Hz, -1000 ppm: wrong digits mended over sure bits", 1200, 300,
         -1000, 8, 350453},
        // Runs of equal bits drooping into errors the receiver was sure of, until it undid the
        // high-pass itself.
        {"512 bit/s, 12 dB, 300 Hz, +1000 ppm: two wrong pages from drooped runs", 512, 300, 1000,
         12, 206992},
        {"1200 bit/s, 8 dB, 300 Hz, -1000 ppm: two wrong pages from drooped runs", 1200, 300, -1000,
         8, 354453},
        {"1200 bit/s, 8 dB, 300 Hz, +1000 ppm: two wrong pages from drooped runs", 1200, 300, 1000,
         8, 403967},
        {"2400 bit/s, 6 dB, 300 Hz, +1000 ppm: a wrong page from drooped runs", 2400, 300, 1000, 6,
         595942},
        // Near 2400 bit/s's limit, 16-bit, no high-pass: most codewords are mended, and a mend the
        // receiver's reliabilities favour is now and then wrong.
        {"2400 bit/s, 3 dB: a mend that a codeword out of the search's reach might beat", 2400, 0,
         0, 3, 27855, 16, 0},
        {"2400 bit/s, 3 dB: a five-bit mend, odds of 1 in 150 against it", 2400, 0, 0, 3, 30855, 16,
         0},
        {"2400 bit/s, 3 dB: mends of three and four bits, 22 in all", 2400, 0, 0, 3, 115855, 16, 0},
        {"2400 bit/s, 2 dB: a page with eighteen mended bits", 2400, 0, 0, 2, 133774, 16, 0},
        {"2400 bit/s, 2 dB: wrong digits after mends of three and four bits", 2400, 0, 0, 2, 327774,
         16, 0},
        // A message codeword mended by one bit into an address (its flag bit), whose page then
        // broke off: the page it ended was cut short.
        {"2400 bit/s, 4 dB, 300 Hz, -1000 ppm: a page cut by an address mended out of its text",
         2400, 300, -1000, 4, 603347},
        // An idle codeword read as an exact address of a RIC never sent, alone before the next
        // idle.
        {"2400 bit/s, 2 dB, 50 Hz, -1000 ppm: an address from an idle codeword", 2400, 50, -1000, 2,
         754238},
        {"2400 bit/s, 2 dB, 300 Hz, +1000 ppm: an address from an idle codeword", 2400, 300, 1000,
         2, 809780},
        // A 50 Hz coupling is only 0.13 of a bit at 2400 bit/s: given back only part of the time,
        // its droop over the padding's long run of zeros made errors the mends took for others.
        {"2400 bit/s, 8 dB, 50 Hz, -1000 ppm: the last codeword mended wrongly after a droop", 2400,
         50, -1000, 8, 1455481},
        {"2400 bit/s, 6 dB, 50 Hz, -1000 ppm: the last codeword mended wrongly after a droop", 2400,
         50, -1000, 6, 1475400},
    };
    const std::vector<std::string> expected = ExpectedLines();
    TempDir dir;
    for (const Impairments& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> found = DecodedPages(dir.path(), row);
        for (const std::string& line : found) {
            if (line.find(kDamagedMark) != std::string::npos) continue;
            EXPECT_NE(std::find(expected.begin(), expected.end(), line), expected.end()) << line;
        }
        // The impairments leave most pages readable: the test is not passed by finding nothing.
        EXPECT_GE(found.size(), 5u);
    }
}

// A steep high-pass at a level where the signal is otherwise comfortable costs few pages: the
// receiver gives back what the coupling took, instead of deciding on the part of each bit it left.
TEST(CompoundImpairments, ASteepHighPassCostsFewPages) {
    const Impairments rows[] = {
        {"512 bit/s, 12 dB, 300 Hz, +1000 ppm", 512, 300, 1000, 12, 206992},
        {"512 bit/s, 12 dB, 300 Hz, -1000 ppm", 512, 300, -1000, 12, 152478},
        {"1200 bit/s, 8 dB, 300 Hz, -1000 ppm", 1200, 300, -1000, 8, 354453},
        {"2400 bit/s, 6 dB, 300 Hz, +1000 ppm", 2400, 300, 1000, 6, 595942},
        {"2400 bit/s, 6 dB, 50 Hz, -1000 ppm", 2400, 50, -1000, 6, 1475400},
    };
    const std::vector<std::string> expected = ExpectedLines();
    TempDir dir;
    for (const Impairments& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> found = DecodedPages(dir.path(), row);
        const auto exact = std::count_if(found.begin(), found.end(), [&](const std::string& line) {
            return std::find(expected.begin(), expected.end(), line) != expected.end();
        });
        EXPECT_GE(exact, 17) << "of " << expected.size();
    }
}

}  // namespace
