// Audio files other than WAV, read through libsndfile: which files go that way, the blocks they
// give against their WAV conversions (the real FLAC recordings and files libsndfile writes here
// in other formats), and how a broken file ends.
#include "sources/sound_file_source.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decoder/decoder.h"
#include "sources/audio_file.h"
#include "sources/read_wave_file.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/page_lines.h"
#include "tests/support/recording_sink.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_writer.h"

namespace {

std::filesystem::path Recordings() {
    const char* folder = std::getenv("PELORAND_SAMPLES");
    return folder != nullptr ? std::filesystem::path(folder) : std::filesystem::path();
}

struct FileRun {
    std::vector<std::int32_t> rates;
    std::vector<std::vector<std::uint8_t>> blocks;
    std::optional<std::string> failure;
    int ends = 0;
};

FileRun ReadFile(const std::filesystem::path& path) {
    RecordingSink sink;
    FileRun run;
    WaveFileSource wave(
        sink, [&run] { ++run.ends; }, path.string());
    run.failure = ReadAudioFile(wave, sink, [&run] { ++run.ends; });
    run.rates = sink.rates;
    run.blocks = sink.blocks;
    return run;
}

// Rewrites a recording in another format through libsndfile, every channel the same signal;
// integers carry the samples exactly from one bit depth to another.
void Convert(const std::filesystem::path& from, const std::filesystem::path& to, int format,
             int channels) {
    SF_INFO in{};
    SNDFILE* source = sf_open(from.c_str(), SFM_READ, &in);
    ASSERT_NE(source, nullptr) << sf_strerror(nullptr);
    std::vector<int> mono(static_cast<std::size_t>(in.frames));
    sf_readf_int(source, mono.data(), in.frames);
    sf_close(source);
    SF_INFO out{};
    out.samplerate = in.samplerate;
    out.channels = channels;
    out.format = format;
    SNDFILE* target = sf_open(to.c_str(), SFM_WRITE, &out);
    ASSERT_NE(target, nullptr) << sf_strerror(nullptr);
    std::vector<int> frames;
    for (int sample : mono) frames.insert(frames.end(), static_cast<std::size_t>(channels), sample);
    sf_writef_int(target, frames.data(), in.frames);
    sf_close(target);
}

// A FLAC recording hands its samples at their own 16 bits with every block, the same as its WAV
// copy's.
TEST(SoundFileSource, HandsTheFullSamplesOfEveryBlock) {
    if (Recordings().empty()) GTEST_SKIP() << "PELORAND_SAMPLES names no folder";
    const auto fullOf = [](const std::filesystem::path& path) {
        RecordingSink sink;
        sink.wholeInput = true;
        WaveFileSource wave(
            sink, [] {}, path.string());
        EXPECT_EQ(ReadAudioFile(wave, sink, [] {}), std::nullopt);
        std::vector<float> all;
        for (std::size_t b = 0; b < sink.blocks.size(); ++b) {
            EXPECT_EQ(sink.fullBlocks[b].size(), sink.blocks[b].size()) << "block " << b;
            all.insert(all.end(), sink.fullBlocks[b].begin(), sink.fullBlocks[b].end());
        }
        return all;
    };
    const std::vector<float> flac = fullOf(Recordings() / "real/pocsag512_offair.flac");
    const std::vector<float> wave = fullOf(Recordings() / "real/pocsag512_offair_s16_22050.wav");
    ASSERT_FALSE(flac.empty());
    EXPECT_EQ(flac, wave);
}

TEST(SoundFileSource, TakesOnlyFilesThatAreNotRiffWaveButAudio) {
    TempDir dir;
    wave::WriteFile(dir / "short.txt", {'h', 'e', 'l', 'l', 'o'});
    wave::WriteFile(dir / "notes.txt", wave::Bytes(200, 'x'));
    wave::WriteFile(dir / "broken.flac", [] {
        wave::Bytes bytes = {'f', 'L', 'a', 'C'};
        bytes.resize(100, 0x41);
        return bytes;
    }());
    const struct {
        std::filesystem::path file;
        bool handled;
    } cases[] = {
        {Recordings() / "real/pocsag512_offair.flac", true},
        {Recordings() / "real/pocsag512_offair_s16_22050.wav", false},
        {dir / "missing.flac", false},
        {dir / "short.txt", false},
        {dir / "notes.txt", false},
        {dir / "broken.flac", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SoundFileSource::Handles(c.file.string()), c.handled) << c.file;
}

// The FLAC recordings give, block for block, what their WAV conversions give.
TEST(SoundFileSource, RealFlacGivesTheBlocksOfItsWavConversion) {
    for (const char* name : {"pocsag512_offair", "pocsag1200_offair", "pocsag2400_offair"}) {
        SCOPED_TRACE(name);
        const FileRun flac = ReadFile(Recordings() / "real" / (std::string(name) + ".flac"));
        const FileRun wav =
            ReadFile(Recordings() / "real" / (std::string(name) + "_s16_22050.wav"));
        EXPECT_FALSE(flac.failure) << *flac.failure;
        EXPECT_EQ(flac.ends, 1);
        EXPECT_EQ(flac.rates, std::vector<std::int32_t>{22050});
        ASSERT_FALSE(flac.blocks.empty());
        EXPECT_EQ(flac.blocks.size(), wav.blocks.size());
        EXPECT_TRUE(flac.blocks == wav.blocks);
    }
}

// Other containers and sample formats: lossless ones give the WAV's blocks exactly, in any number
// of channels; a lossy one still gives the page.
TEST(SoundFileSource, OtherFormatsDecodeLikeTheWav) {
    TempDir dir;
    const std::filesystem::path wav = Recordings() / "real/pocsag512_offair_s16_22050.wav";
    const struct {
        const char* name;
        int format;
        int channels;
        bool exact;
    } cases[] = {
        {"s16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, true},
        {"s24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, true},
        {"float.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 3, false},
        {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, false},
    };
    const FileRun reference = ReadFile(wav);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Convert(wav, dir / c.name, c.format, c.channels);
        const FileRun run = ReadFile(dir / c.name);
        EXPECT_FALSE(run.failure) << *run.failure;
        EXPECT_EQ(run.blocks.size(), reference.blocks.size());
        if (c.exact) {
            EXPECT_TRUE(run.blocks == reference.blocks);
        }

        DecoderHarness harness;
        RecordingView& view = harness.view;
        Decoder& decoder = harness.decoder;
        harness.ResetForRun();
        WaveFileSource source(
            decoder, [] {}, (dir / c.name).string());
        EXPECT_FALSE(ReadAudioFile(source, decoder, [] {}));
        EXPECT_EQ(PagesInView(view.lines),
                  std::vector<std::string>{"Alphanummeric  RIC=273040  Data: 512 B SIDE ZZZZZZ"});
    }
}

// A sink that takes the input to its last sample, and hears when it ends.
class WholeInputSink final : public SampleSink {
  public:
    void SetSampleRate(std::int32_t) override {}
    void ProcessBuffer(SampleBuffer buffer) override {
        blocks.emplace_back(buffer.data, buffer.data + buffer.length);
    }
    bool decodesWholeInput() const override { return true; }
    void EndOfInput() override { ++ends; }
    std::vector<std::vector<std::uint8_t>> blocks;
    int ends = 0;
};

TEST(SoundFileSource, ASinkOfTheWholeInputGetsTheLastSamplesAsFromTheWavReader) {
    for (const char* name : {"pocsag512_offair", "pocsag1200_offair", "pocsag2400_offair"}) {
        SCOPED_TRACE(name);
        WholeInputSink flac;
        WholeInputSink wav;
        WaveFileSource flacFile(
            flac, [] {}, (Recordings() / "real" / (std::string(name) + ".flac")).string());
        WaveFileSource wavFile(
            wav, [] {}, (Recordings() / "real" / (std::string(name) + "_s16_22050.wav")).string());
        EXPECT_FALSE(ReadAudioFile(flacFile, flac, [] {}));
        EXPECT_FALSE(ReadAudioFile(wavFile, wav, [] {}));
        EXPECT_TRUE(flac.blocks == wav.blocks);
        EXPECT_EQ(flac.ends, 1);
        ASSERT_FALSE(flac.blocks.empty());
        EXPECT_LT(flac.blocks.back().size(), static_cast<std::size_t>(SoundFileSource::kBlockSize));
    }
}

// A file that cannot be opened gives its reason and no end-of-file command; a file cut short
// gives every sample before the cut (the last block shorter), ends as usual, then says so.
TEST(SoundFileSource, BrokenFileEndsWithItsReasonAfterTheBlocksBeforeTheBreak) {
    TempDir dir;
    std::ifstream in(Recordings() / "real/pocsag512_offair.flac", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const struct {
        const char* name;
        std::size_t keep;
        bool someBlocks;
    } cases[] = {
        {"head.flac", 100, false},
        {"cut.flac", bytes.size() * 3 / 4, true},
    };
    const FileRun whole = ReadFile(Recordings() / "real/pocsag512_offair.flac");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / c.name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(c.keep));
        const FileRun run = ReadFile(dir / c.name);
        ASSERT_TRUE(run.failure);
        EXPECT_TRUE(run.failure->starts_with((dir / c.name).string() + ": ")) << *run.failure;
        EXPECT_EQ(run.failure->find('\n'), std::string::npos);
        EXPECT_EQ(run.ends, c.someBlocks ? 1 : 0);
        EXPECT_EQ(!run.blocks.empty(), c.someBlocks);
        if (c.someBlocks) {
            EXPECT_TRUE(
                run.failure->ends_with(" less than its header gives); the rest was decoded"))
                << *run.failure;
        }
        for (std::size_t i = 0; i < run.blocks.size(); ++i) {
            const std::vector<std::uint8_t>& block = run.blocks[i];
            EXPECT_TRUE(std::equal(block.begin(), block.end(), whole.blocks[i].begin())) << i;
            if (i + 1 < run.blocks.size()) {
                EXPECT_EQ(block.size(), whole.blocks[i].size()) << i;
            }
        }
    }
}

}  // namespace
