// Every recording in tests/data/recordings, through the WAV file source and the whole chain,
// with the options it needs: the pages its README lists, each exactly once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "decoder/decoder.h"
#include "tests/support/decode_wave_file.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/page_lines.h"
#include "tests/support/recording_view.h"
#include "tests/support/wave_writer.h"

namespace {

struct Modes {
    bool correct = false;
    bool robust = false;
    int baud = 512;
};

struct Recording {
    const char* file;
    std::vector<Modes> modes;  // each must give exactly the pages
    std::vector<std::string> pages;
    // Silence added after the last sample: the WAV source leaves the last 1112 samples or fewer
    // unread, and a recording that ends right after its page would lose it there.
    int tailBytes = 0;
};

const Modes kClassic{};
const Modes kBoth{.correct = true, .robust = true};
const Modes kCorrect{.correct = true};
const Modes kEnhanced{.correct = true, .robust = true, .baud = DecoderOptions::kBaudAuto};

const std::string kOffAir = "Alphanummeric  RIC=273040  Data: 512 B SIDE ZZZZZZ";
const std::vector<std::string> kLibpocsag = {
    "Nummeric  RIC=1234  Data: 5551234   ",
    "Alphanummeric  RIC=56789  Data: Hello from libpocsag!*"};
// Every decoder but the classic one shows the tone-only page between them.
const std::vector<std::string> kLibpocsagChecked = {kLibpocsag[0],
                                                    "Tone only  RIC=100  Data: ", kLibpocsag[1]};
const std::string kTime = "+++TIME=0008300324+++TIME=0008300324";

const std::vector<Recording> kRecordings = {
    {"real/pocsag512_offair_u8_11025.wav", {kClassic, kBoth, kEnhanced}, {kOffAir}},
    {"real/pocsag512_offair_s16_22050.wav", {kClassic, kBoth, kEnhanced}, {kOffAir}},
    {"real/pocsag512_offair.flac", {kClassic, kBoth, kEnhanced}, {kOffAir}},
    {"gen-ng/p512_alpha_u8_11025.wav",
     {kClassic, kBoth, kEnhanced},
     {"Alphanummeric  RIC=1234567  Data: Test 512 alpha"}},
    {"gen-ng/p512_alpha_u8_22050.wav",
     {kClassic, kBoth, kEnhanced},
     {"Alphanummeric  RIC=1234567  Data: Test 512 alpha"}},
    {"gen-ng/p512_num_u8_11025.wav",
     {kClassic, kBoth, kEnhanced},
     {"Nummeric  RIC=11111  Data: 0123456789 -U  "}},
    {"gen-ng/p512_inv_u8_11025.wav",
     {kClassic, kBoth, kEnhanced},
     {"Alphanummeric  RIC=44444  Data: Inv 512"}},
    {"gen-ng/p512_err2_u8_11025.wav",
     {kCorrect, kBoth, kEnhanced},
     {"Alphanummeric  RIC=22222  Data: Err2 512"}},
    {"gen-ng/p512_err2_u8_11025.wav", {kClassic}, {}},
    {"libpocsag/pocsag_512baud_8000hz.wav", {kClassic}, kLibpocsag},
    {"libpocsag/pocsag_512baud_8000hz.wav", {kBoth, kEnhanced}, kLibpocsagChecked},
    {"libpocsag/pocsag_512baud_16000hz.wav", {kClassic}, kLibpocsag},
    {"libpocsag/pocsag_512baud_16000hz.wav", {kBoth, kEnhanced}, kLibpocsagChecked},
    {"libpocsag/pocsag_512baud_48000hz.wav", {kClassic}, kLibpocsag},
    {"libpocsag/pocsag_512baud_48000hz.wav", {kBoth, kEnhanced}, kLibpocsagChecked},
    {"real/pocsag1200_offair_s16_22050.wav",
     {{.robust = true, .baud = 1200}, {true, true, 1200}, kEnhanced},
     {"Alphanummeric  RIC=273040  Data: " + kTime}},
    {"real/pocsag2400_offair_s16_22050.wav",
     {{.robust = true, .baud = 2400}, {true, true, 2400}, kEnhanced},
     {"Tone only  RIC=1022869  Data: " + kTime}},
    {"real/pocsag1200_offair.flac",
     {{.robust = true, .baud = 1200}, {true, true, 1200}},
     {"Alphanummeric  RIC=273040  Data: " + kTime}},
    {"real/pocsag2400_offair.flac",
     {{.robust = true, .baud = 2400}, {true, true, 2400}},
     {"Tone only  RIC=1022869  Data: " + kTime}},
    {"gen-ng/p1200_alpha_s16_22050.wav",
     {{.robust = true, .baud = 1200}, kEnhanced},
     {"Alphanummeric  RIC=67890  Data: Hello 1200"}},
    {"gen-ng/p2400_alpha_s16_22050.wav",
     {{.robust = true, .baud = 2400}, kEnhanced},
     {"Alphanummeric  RIC=99999  Data: Hello 2400"}},
    {"libpocsag/pocsag_1200baud_48000hz.wav",
     {{.robust = true, .baud = 1200}, kEnhanced},
     kLibpocsagChecked},
    {"libpocsag/pocsag_2400baud_48000hz.wav",
     {{.robust = true, .baud = 2400}, kEnhanced},
     kLibpocsagChecked},
    {"bch-reference/pocsag_clean_1200_s16_22050.wav",
     {{.robust = true, .baud = 1200}, kEnhanced},
     {"Alphanummeric  RIC=111111  Data: POCSAG_REF_CLEAN"}},
    {"bch-reference/pocsag_1bit_1200_s16_22050.wav",
     {{true, true, 1200}, kEnhanced},
     {"Alphanummeric  RIC=222222  Data: POCSAG_REF_1BIT"}},
    {"bch-reference/pocsag_2bit_1200_s16_22050.wav",
     {{true, true, 1200}, kEnhanced},
     {"Alphanummeric  RIC=333333  Data: POCSAG_REF_2BIT"}},
    {"bch-reference/pocsag_inv_clean_1200_s16_22050.wav",
     {{.robust = true, .baud = 1200}, kEnhanced},
     {"Alphanummeric  RIC=444444  Data: POCSAG_INV_CLEAN"},
     4096},
    // As it is, ending right after its last codeword: the page still open at the end is shown.
    {"bch-reference/pocsag_inv_clean_1200_s16_22050.wav",
     {{.robust = true, .baud = 1200}, kEnhanced},
     {"Alphanummeric  RIC=444444  Data: POCSAG_INV_CLEAN"}},
    {"bch-reference/pocsag_inv_1bit_1200_s16_22050.wav",
     {{true, true, 1200}, kEnhanced},
     {"Alphanummeric  RIC=555555  Data: POCSAG_INV_1BIT"}},
    {"bch-reference/pocsag_inv_2bit_1200_s16_22050.wav",
     {{true, true, 1200}, kEnhanced},
     {"Alphanummeric  RIC=666666  Data: POCSAG_INV_2BIT"}},
    // Its message codewords carry wrong parity bits: mended, the text is the same.
    {"pocsag-tool/example_1200_s16_48000_datasize0.wav",
     {{true, true, 1200}, kEnhanced},
     {"Alphanummeric  RIC=4444  Data: Broadcast this on hack"}},
    // Checked but not mended: the wrong parity bits leave the page marked.
    {"pocsag-tool/example_1200_s16_48000_datasize0.wav",
     {{.robust = true, .baud = 1200}, {.baud = 1200}},
     {"Alphanummeric  RIC=4444  [damaged]  Data: Broadcast this on hack"}},
};

class DecodingFixture : public ::testing::Test {
  protected:
    ~DecodingFixture() override {
        if (!copy_.empty()) std::filesystem::remove(copy_);
    }
    // Where the recordings are; empty (a failure) when the folder or the file is missing.
    static std::filesystem::path RecordingPath(const char* file) {
        const char* folder = std::getenv("PELORAND_SAMPLES");
        if (folder == nullptr) {
            ADD_FAILURE() << "PELORAND_SAMPLES names no folder";
            return {};
        }
        std::filesystem::path path = std::filesystem::path(folder) / file;
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << path << " is missing";
            return {};
        }
        return path;
    }

    static std::vector<char> Bytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path WriteCopy(const std::vector<char>& bytes) {
        copy_ = std::filesystem::temp_directory_path() /
                ("pelorand-copy-" + std::to_string(::getpid()) + ".wav");
        std::ofstream(copy_, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return copy_;
    }

    // A copy of a 16-bit file with zero samples after its data chunk, which runs to the file's end.
    std::filesystem::path WithSilentTail(const std::filesystem::path& path, int bytes) {
        std::vector<char> data = Bytes(path);
        data.resize(data.size() + static_cast<std::size_t>(bytes), 0);
        return WriteCopy(data);
    }

    // The sample data and format of a mono 16-bit file, from its "fmt " and "data" chunks.
    static std::pair<wave::Format, wave::Bytes> Samples(const std::filesystem::path& path) {
        const std::vector<char> bytes = Bytes(path);
        const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
        const auto le32 = [&](std::size_t i) {
            return static_cast<std::uint32_t>(at(i) | at(i + 1) << 8 | at(i + 2) << 16 |
                                              at(i + 3) << 24);
        };
        wave::Format format{.sampleRate = 0, .bitsPerSample = 16};
        // The chunks after "RIFF", size, "WAVE".
        for (std::size_t chunk = 12; chunk + 8 <= bytes.size();
             chunk += 8 + ((le32(chunk + 4) + 1) & ~1u)) {
            const std::string id(bytes.data() + chunk, 4);
            if (id == "fmt ") format.sampleRate = le32(chunk + 12);
            if (id != "data") continue;
            const std::size_t end = std::min(bytes.size(), chunk + 8 + le32(chunk + 4));
            return {format, wave::Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(chunk + 8),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(end))};
        }
        ADD_FAILURE() << path << " has no data chunk";
        return {format, {}};
    }

    std::filesystem::path WriteWave(const wave::Format& format, const wave::Bytes& data) {
        const wave::Bytes file = wave::File(format, data);
        return WriteCopy({file.begin(), file.end()});
    }

    // A copy of a mono 16-bit file that starts `samples` samples later: the same signal, met at
    // another phase of the bit clock.
    std::filesystem::path WithoutFirstSamples(const std::filesystem::path& path, int samples) {
        auto [format, data] = Samples(path);
        data.erase(data.begin(),
                   data.begin() + std::min<std::ptrdiff_t>(2 * samples, std::ssize(data)));
        return WriteWave(format, data);
    }

    std::vector<std::string> Decode(const std::filesystem::path& path, const Modes& modes) {
        view.lines.clear();
        options.correct = modes.correct;
        options.robust = modes.robust;
        options.baud = modes.baud;
        harness.ResetForRun();
        const auto failure = DecodeWaveFile(decoder, path);
        EXPECT_FALSE(failure) << *failure;
        return PagesInView(view.lines);
    }

    DecoderHarness harness;
    RecordingView& view = harness.view;
    DecoderOptions& options = harness.options;
    Decoder& decoder = harness.decoder;
    std::filesystem::path copy_;
};

class RecordingsTest : public DecodingFixture, public ::testing::WithParamInterface<Recording> {};

TEST_P(RecordingsTest, DecodesToThePagesListed) {
    std::filesystem::path path = RecordingPath(GetParam().file);
    if (path.empty()) return;
    if (GetParam().tailBytes > 0) path = WithSilentTail(path, GetParam().tailBytes);
    for (const Modes& modes : GetParam().modes) {
        SCOPED_TRACE(testing::Message() << "correct " << modes.correct << " robust " << modes.robust
                                        << " baud " << modes.baud);
        EXPECT_EQ(Decode(path, modes), GetParam().pages);
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingsTest, ::testing::ValuesIn(kRecordings),
                         [](const auto& info) {
                             std::string name = std::to_string(info.index) + "_" + info.param.file;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// The off-air recordings met at every phase of the bit clock: started one sample later each time,
// over a whole bit. The 1200 bit/s recording ends in receiver noise once the carrier drops, and
// multimon-ng reads a tone-only page out of that noise at 9 of its 19 starts (RIC 671968 at the
// first, 731913 at eight others); the transmission carries one page, and no start may add one.
struct Phases {
    const char* file;
    int samplesPerBit;  // at 22050 samples/s, rounded up
    std::vector<Modes> modes;
    std::string page;
};

const std::vector<Phases> kPhases = {
    {"real/pocsag512_offair_s16_22050.wav", 44, {kBoth, kEnhanced}, kOffAir},
    {"real/pocsag1200_offair_s16_22050.wav",
     19,
     {{true, true, 1200}, kEnhanced},
     "Alphanummeric  RIC=273040  Data: " + kTime},
    {"real/pocsag2400_offair_s16_22050.wav",
     10,
     {{true, true, 2400}, kEnhanced},
     "Tone only  RIC=1022869  Data: " + kTime},
};

class PhasesTest : public DecodingFixture, public ::testing::WithParamInterface<Phases> {};

TEST_P(PhasesTest, OnePageAtEveryPhase) {
    const std::filesystem::path path = RecordingPath(GetParam().file);
    if (path.empty()) return;
    for (int dropped = 0; dropped < GetParam().samplesPerBit; ++dropped) {
        const std::filesystem::path later = WithoutFirstSamples(path, dropped);
        for (const Modes& modes : GetParam().modes) {
            SCOPED_TRACE(testing::Message() << dropped << " samples dropped, correct "
                                            << modes.correct << " baud " << modes.baud);
            EXPECT_EQ(Decode(later, modes), std::vector<std::string>{GetParam().page});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, PhasesTest, ::testing::ValuesIn(kPhases),
                         [](const auto& info) {
                             return std::to_string(info.param.samplesPerBit) + "_samples_per_bit";
                         });

// The 1200 bit/s off-air recording as if its carrier had dropped in the middle of its batch: cut
// every 37 samples from the batch's start (1.575 s) to its end (2.003 s) and continued from the
// cut by the receiver noise that follows the transmission (2.03 s to its end). Noise read as
// codewords may give pages, and the page may come out cut short; any such page must be marked.
class CarrierDropTest : public DecodingFixture {};

TEST_F(CarrierDropTest, MidBatchShowsNoWrongPageClean) {
    const std::filesystem::path path = RecordingPath("real/pocsag1200_offair_s16_22050.wav");
    if (path.empty()) return;
    const auto [format, data] = Samples(path);
    ASSERT_EQ(format.sampleRate, 22050u);
    const auto sample = [&](double seconds) {
        return 2 * static_cast<std::ptrdiff_t>(seconds * 22050);
    };
    const std::string whole = "Alphanummeric  RIC=273040  Data: " + kTime;
    int wholeClean = 0;
    for (std::ptrdiff_t cut = sample(1.575); cut < sample(2.003); cut += 2 * 37) {
        wave::Bytes dropped(data.begin(), data.begin() + cut);
        dropped.insert(dropped.end(), data.begin() + sample(2.03), data.end());
        for (const std::string& page : Decode(WriteWave(format, dropped), {true, true, 1200})) {
            EXPECT_TRUE(page == whole || page.find("  [damaged]  Data: ") != std::string::npos)
                << "cut at " << static_cast<double>(cut) / 2 / 22050 << " s: " << page;
            wholeClean += page == whole ? 1 : 0;
        }
    }
    // Cut after its last text codeword, the page is whole, and mostly still shown clean.
    EXPECT_GE(wholeClean, 10);
}

}  // namespace
