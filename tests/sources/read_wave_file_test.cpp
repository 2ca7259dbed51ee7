// The WAV file source against files written to disk: where its blocks come from, what the chunk
// scan takes, how broken files end, and every sample format decoded to the same pages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "decoder/decoder.h"
#include "sources/read_wave_file.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_writer.h"

namespace {

using wave::Bytes;

std::size_t OpenFiles() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Bytes that differ from block to block, so that a block read from the wrong place shows.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) wave::Append(all, part);
    return all;
}

Bytes Fmt(const wave::Format& format) { return wave::Chunk("fmt ", wave::FmtBody(format)); }

// The page lines of the view in the log's form: "<type>  RIC=<ric>  Data: <text>".
std::vector<std::string> Pages(const std::vector<std::string>& lines) {
    std::vector<std::string> pages;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].starts_with("Data: ")) pages.push_back(lines[i - 1] + "  " + lines[i]);
    }
    return pages;
}

class ReadWaveFileTest : public ::testing::Test {
protected:
    ReadWaveFileTest() {
        // As the main window sets them.
        audioDev.sampleRate = 11025;
        audioDev.bufferSize = audioDev.ComputeBufferSize();
    }

    std::optional<std::string> Run(const Bytes& file) {
        blocks.clear();
        ends = 0;
        wave::WriteFile(path, file);
        return source.ReadWaveFile();
    }

    TempDir dir;
    const std::filesystem::path path = dir / "test.wav";
    TAudioDev audioDev;
    std::int32_t samplesPerBit = 21;
    std::vector<Bytes> blocks;
    int ends = 0;
    std::function<void()> duringBlock;
    WaveFileSource source{{audioDev.sampleRate, audioDev.channels, audioDev.bitsPerSample,
                           audioDev.bufferSize, samplesPerBit},
                          [this](SampleBuffer block) {
                              blocks.emplace_back(block.data, block.data + block.length);
                              if (duringBlock) duringBlock();
                          },
                          [this] { ++ends; },
                          path.string()};
};

TEST_F(ReadWaveFileTest, HandsOverBlocksWhileMoreThanTenSamplesBeyondABlockRemain) {
    ASSERT_EQ(audioDev.bufferSize, 1102);
    struct Case {
        std::size_t dataBytes, blocks;
    };
    for (const Case c : {Case{11025, 9}, Case{1112, 0}, Case{0, 0}, Case{1113, 1}, Case{2214, 1},
                         Case{2215, 2}}) {
        SCOPED_TRACE(c.dataBytes);
        const Bytes file = wave::File({}, Pattern(c.dataBytes));
        ASSERT_EQ(file.size(), 44 + c.dataBytes);
        EXPECT_EQ(Run(file), std::nullopt);
        ASSERT_EQ(blocks.size(), c.blocks);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const auto from = file.begin() + 44 + static_cast<std::ptrdiff_t>(i * 1102);
            EXPECT_EQ(blocks[i], Bytes(from, from + 1102)) << "block " << i;
        }
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(source.mustOpenWaveFile, 1);
    }
}

TEST_F(ReadWaveFileTest, ChunkScanTakesTheFormatFromFmtBeforeData) {
    const Bytes data = Pattern(2215);
    Bytes longFmt = wave::FmtBody({.sampleRate = 22050});
    while (longFmt.size() < 1000) wave::Append(longFmt, {'d', 'a', 't', 'a'});  // skipped, not a chunk
    longFmt.resize(1000);
    Bytes fullArea = wave::FmtBody({.sampleRate = 16000});
    fullArea.resize(144, 0xEE);
    struct Case {
        const char* name;
        Bytes file;
        std::int32_t sampleRate, channels, bitsPerSample, samplesPerBit;
        std::size_t dataAt;
    };
    const Case cases[] = {
        {"plain", wave::File({.sampleRate = 8000}, data), 8000, 1, 8, 15, 44},
        {"odd-sized chunk, no pad byte",
         Concat({wave::RiffHeader(), wave::Chunk("LIST", {1, 2, 3}), Fmt({.sampleRate = 8000}),
                 wave::Chunk("data", data)}),
         8000, 1, 8, 15, 55},
        {"letter case differs", Concat({wave::RiffHeader(), wave::Chunk("FMT ", wave::FmtBody({.sampleRate = 8000})),
                                        wave::Chunk("data", data)}),
         11025, 1, 8, 21, 44},
        {"fmt after data", Concat({wave::RiffHeader(), wave::Chunk("data", data), Fmt({.sampleRate = 8000})}),
         11025, 1, 8, 21, 20},
        {"no fmt", Concat({wave::RiffHeader(), wave::Chunk("data", data)}), 11025, 1, 8, 21, 20},
        {"not a RIFF header", Concat({Bytes(12, 'x'), Fmt({.sampleRate = 8000}), wave::Chunk("data", data)}),
         8000, 1, 8, 15, 44},
        {"data size 0", Concat({wave::RiffHeader(), Fmt({}), wave::Chunk("data", data, 0)}), 11025, 1, 8, 21, 44},
        {"data size past the end", Concat({wave::RiffHeader(), Fmt({}), wave::Chunk("data", data, 0xFFFFFFFF)}),
         11025, 1, 8, 21, 44},
        {"fmt body of 144 bytes", Concat({wave::RiffHeader(), wave::Chunk("fmt ", fullArea), wave::Chunk("data", data)}),
         16000, 1, 8, 31, 12 + 8 + 144 + 8},
        {"fmt body of 1000 bytes", Concat({wave::RiffHeader(), wave::Chunk("fmt ", longFmt), wave::Chunk("data", data)}),
         22050, 1, 8, 43, 12 + 8 + 1000 + 8},
        {"two fmt chunks, the last counts",
         Concat({wave::RiffHeader(), Fmt({.sampleRate = 8000}), Fmt({.sampleRate = 22050}), wave::Chunk("data", data)}),
         22050, 1, 8, 43, 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audioDev.sampleRate = 11025;
        samplesPerBit = 21;
        ASSERT_EQ(Run(c.file), std::nullopt);
        EXPECT_EQ(audioDev.sampleRate, c.sampleRate);
        EXPECT_EQ(audioDev.channels, c.channels);
        EXPECT_EQ(audioDev.bitsPerSample, c.bitsPerSample);
        EXPECT_EQ(samplesPerBit, c.samplesPerBit);
        EXPECT_EQ(audioDev.bufferSize, 1102);
        ASSERT_FALSE(blocks.empty());
        const auto from = c.file.begin() + static_cast<std::ptrdiff_t>(c.dataAt);
        EXPECT_EQ(blocks[0], Bytes(from, from + 1102));
        EXPECT_EQ(ends, 1);
    }
}

TEST_F(ReadWaveFileTest, BrokenFilesEndWithTheirErrorOrDecodeAndLeaveNothingOpen) {
    const Bytes data = Pattern(2215);
    const Bytes fmt = wave::FmtBody({});
    Bytes fmt144 = fmt;
    fmt144.resize(144);
    Bytes fmt1000 = fmt;
    fmt1000.resize(1000);
    wave::Format extensibleMp3{.formatTag = 0x55, .bitsPerSample = 16, .extensible = true};
    wave::Format extensibleShort{.formatTag = 0xFFFE, .bitsPerSample = 16};
    struct Case {
        const char* name;
        Bytes file;
        std::optional<std::string> error;  // none: decodes
        std::size_t blocks = 0;
    };
    const std::string noData = "no data chunk";
    const Case cases[] = {
        {"empty file", {}, noData},
        {"shorter than 12 bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0}, noData},
        {"RIFF header only", wave::RiffHeader(), noData},
        {"no data chunk", Concat({wave::RiffHeader(), Fmt({})}), noData},
        {"chunk size past the end",
         Concat({wave::RiffHeader(), wave::Chunk("LIST", Bytes(20), 100), wave::Chunk("data", Bytes(50))}), noData},
        {"chunk size 0xFFFFFFFF", Concat({wave::RiffHeader(), wave::ChunkHeader("LIST", 0xFFFFFFFF), wave::Chunk("data", data)}),
         noData},
        {"fmt size 0xFFFFFFFF", Concat({wave::RiffHeader(), wave::Chunk("fmt ", fmt144, 0xFFFFFFFF), wave::Chunk("data", data)}),
         noData},
        {"data size 0xFFFFFFFF", Concat({wave::RiffHeader(), Fmt({}), wave::Chunk("data", data, 0xFFFFFFFF)}),
         std::nullopt, 2},
        {"fmt body of 0 bytes", Concat({wave::RiffHeader(), wave::Chunk("fmt ", {}), wave::Chunk("data", data)}),
         "fmt chunk too short"},
        {"fmt body of 15 bytes",
         Concat({wave::RiffHeader(), wave::Chunk("fmt ", Bytes(fmt.begin(), fmt.begin() + 15)), wave::Chunk("data", data)}),
         "fmt chunk too short"},
        {"fmt body of 144 bytes", Concat({wave::RiffHeader(), wave::Chunk("fmt ", fmt144), wave::Chunk("data", data)}),
         std::nullopt, 2},
        {"fmt body of 1000 bytes", Concat({wave::RiffHeader(), wave::Chunk("fmt ", fmt1000), wave::Chunk("data", data)}),
         std::nullopt, 2},
        {"header cut in its id", Concat({wave::RiffHeader(), Bytes{'d', 'a'}}), noData},
        {"header cut in its size", Concat({wave::RiffHeader(), Fmt({}), Bytes{'d', 'a', 't', 'a', 0xFF, 0xFF}}), noData},
        {"fmt body cut by the end", Concat({wave::RiffHeader(), wave::ChunkHeader("fmt ", 16), Bytes(10)}), noData},
        {"unknown format tag", wave::File({.formatTag = 0x55}, data), "unsupported format tag 0x0055"},
        {"extensible, other subformat", wave::File(extensibleMp3, data),
         "unsupported format tag 0xFFFE: its subformat is neither PCM nor float"},
        {"extensible, 16-byte body", wave::File(extensibleShort, data), "fmt chunk too short"},
        {"0 channels", wave::File({.channels = 0}, data), "the fmt chunk declares 0 channels"},
        {"12-bit PCM", wave::File({.bitsPerSample = 12}, data), "unsupported PCM sample size of 12 bits"},
        {"16-bit float", wave::File({.formatTag = wave::kFloat, .bitsPerSample = 16}, data),
         "unsupported float sample size of 16 bits"},
        {"16-bit A-law", wave::File({.formatTag = wave::kALaw, .bitsPerSample = 16}, data),
         "unsupported A-law sample size of 16 bits"},
        {"16-bit mu-law", wave::File({.formatTag = wave::kMuLaw, .bitsPerSample = 16}, data),
         "unsupported mu-law sample size of 16 bits"},
        {"sample rate below 512", wave::File({.sampleRate = 100}, data), std::nullopt, 2},
        {"sample rate 0", wave::File({.sampleRate = 0}, data), std::nullopt, 2},
        {"sample rate 0xFFFFFFFF", wave::File({.sampleRate = 0xFFFFFFFF}, data), std::nullopt, 2},
        {"65535 channels of 32 bits", wave::File({.channels = 65535, .bitsPerSample = 32}, data), std::nullopt, 0},
    };
    const std::size_t openBefore = OpenFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audioDev.channels = 1;
        audioDev.bitsPerSample = 8;
        const auto error = Run(c.file);
        if (c.error) {
            EXPECT_EQ(error, path.string() + ": " + *c.error);
        } else {
            EXPECT_EQ(error, std::nullopt);
        }
        EXPECT_EQ(blocks.size(), c.blocks);
        EXPECT_EQ(ends, c.error ? 0 : 1);
        EXPECT_EQ(source.mustOpenWaveFile, 1);
        EXPECT_EQ(OpenFiles(), openBefore);
    }
}

TEST_F(ReadWaveFileTest, SampleRatesBelow512GiveNoBitTimingButDecodeToTheEnd) {
    RecordingView view;
    NullLevelMeter meter;
    DecoderOptions options;
    options.trace = true;
    LogFile log;
    Decoder decoder(view, meter, options, log, FixedClock());
    decoder.ResetForRun();
    WaveFileSource toDecoder(WaveFileFieldsOf(audioDev, decoder.slicer),
                             [&decoder](SampleBuffer block) { decoder.ProcessBuffer(block); }, [] {},
                             path.string());
    const Bytes signal = pocsag::TransmitU8({{.ric = 1234567, .text = "slow"}}, {.noiseSigma = 20});
    for (const std::uint32_t rate : {100u, 511u, 0u, 0xFFFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(rate);
        wave::WriteFile(path, wave::File({.sampleRate = rate}, signal));
        EXPECT_EQ(toDecoder.ReadWaveFile(), std::nullopt);
        EXPECT_EQ(decoder.slicer.samplesPerBit, static_cast<std::int32_t>(rate) / 512);
        EXPECT_LE(decoder.slicer.samplesPerBit, 0);
    }
}

TEST_F(ReadWaveFileTest, SystemErrorsNameTheFileAndTheReason) {
    EXPECT_EQ(source.ReadWaveFile(), path.string() + ": No such file or directory");
    EXPECT_EQ(source.mustOpenWaveFile, 1);
    EXPECT_EQ(ends, 0);

    source.fileName = dir.path().string();
    EXPECT_EQ(source.ReadWaveFile(), dir.path().string() + ": Is a directory");
    EXPECT_EQ(source.mustOpenWaveFile, 1);

    const std::filesystem::path pipe = dir / "pipe.wav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    source.fileName = pipe.string();
    EXPECT_EQ(source.ReadWaveFile(), pipe.string() + ": Illegal seek");
    EXPECT_EQ(source.mustOpenWaveFile, 1);

    // The next run tries the file afresh.
    source.fileName = path.string();
    EXPECT_EQ(Run(wave::File({}, Pattern(2215))), std::nullopt);
    EXPECT_EQ(blocks.size(), 2u);
}

TEST_F(ReadWaveFileTest, OpensTheFileForReadingOnly) {
    wave::WriteFile(path, wave::File({}, Pattern(2215)));
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    std::vector<int> accessModes;
    duringBlock = [&] {
        EXPECT_EQ(source.mustOpenWaveFile, 0);
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (std::filesystem::read_symlink(entry.path(), error) != path) continue;
            std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
            std::string key;
            std::string flags;
            while (info >> key >> flags && key != "flags:") {}
            accessModes.push_back(static_cast<int>(std::stol(flags, nullptr, 8)) & O_ACCMODE);
        }
    };
    EXPECT_EQ(source.ReadWaveFile(), std::nullopt);
    EXPECT_EQ(blocks.size(), 2u);
    EXPECT_EQ(accessModes, std::vector<int>(2, O_RDONLY));
    EXPECT_EQ(source.mustOpenWaveFile, 1);
}

TEST_F(ReadWaveFileTest, AFailureThrownByProcessBufferClosesTheFile) {
    const std::size_t openBefore = OpenFiles();
    duringBlock = [] { throw std::runtime_error("decoding failed"); };
    wave::WriteFile(path, wave::File({}, Pattern(5000)));
    EXPECT_THROW(source.ReadWaveFile(), std::runtime_error);
    EXPECT_EQ(blocks.size(), 1u);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(source.mustOpenWaveFile, 1);
    EXPECT_EQ(OpenFiles(), openBefore);
}

TEST_F(ReadWaveFileTest, EveryRunStartsAtTheFirstSample) {
    ASSERT_EQ(Run(wave::File({}, Pattern(4000))), std::nullopt);
    const std::vector<Bytes> first = blocks;
    blocks.clear();
    ASSERT_EQ(source.ReadWaveFile(), std::nullopt);
    EXPECT_EQ(blocks, first);
    EXPECT_EQ(ends, 2);
}

TEST_F(ReadWaveFileTest, AFileThatGrowsWhileItIsReadIsFollowed) {
    const Bytes more = Pattern(3000);
    duringBlock = [&] {
        if (blocks.size() != 1) return;
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(more.data()), static_cast<std::streamsize>(more.size()));
    };
    // 2215 samples give two blocks; with 3000 more written during the first, 5215 give four.
    ASSERT_EQ(Run(wave::File({}, Pattern(2215))), std::nullopt);
    EXPECT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[3], Bytes(more.begin() + 3 * 1102 - 2215, more.begin() + 4 * 1102 - 2215));
}

TEST_F(ReadWaveFileTest, WideFramesCountInSamplesAndGiveTheirFirstChannel) {
    struct Case {
        wave::Format format;
        std::size_t frames, blocks;
    };
    // 300 channels of 16 bits: a block of frames is read in several pieces.
    for (const Case& c : {Case{{.channels = 2, .bitsPerSample = 16}, 2215, 2},
                          Case{{.channels = 2, .bitsPerSample = 16}, 2214, 1},
                          Case{{.channels = 300, .bitsPerSample = 16}, 2215, 2},
                          Case{{.channels = 3, .bitsPerSample = 24}, 1113, 1}}) {
        SCOPED_TRACE(testing::Message() << c.format.channels << " channels, " << c.frames << " frames");
        const std::size_t sampleBytes = c.format.bitsPerSample / 8;
        const std::size_t frameBytes = sampleBytes * c.format.channels;
        const Bytes data = Pattern(c.frames * frameBytes);
        ASSERT_EQ(Run(wave::File(c.format, data)), std::nullopt);
        ASSERT_EQ(blocks.size(), c.blocks);
        for (std::size_t i = 0; i < c.blocks * 1102; ++i) {
            const auto expected = static_cast<std::uint8_t>(data[i * frameBytes + sampleBytes - 1] ^ 0x80);
            ASSERT_EQ(blocks[i / 1102][i % 1102], expected) << "sample " << i;
        }
    }
}

TEST_F(ReadWaveFileTest, EveryFormatDecodesToThePagesOfItsFirstChannel) {
    const std::vector<pocsag::Page> pages = {
        {.ric = 1234567, .coding = pocsag::Coding::Alphanumeric, .text = "Any format, same page"},
        {.ric = 11111, .coding = pocsag::Coding::Numeric, .text = "0123456789"},
    };
    const std::vector<pocsag::Page> otherPages = {{.ric = 2222, .text = "second channel"}};
    const std::vector<std::string> expected = {
        "Alphanummeric  RIC=1234567  Data: Any format, same page",
        "Nummeric  RIC=11111  Data: 0123456789",
    };
    struct Case {
        wave::Format format;
        double amplitude;
    };
    using wave::kALaw, wave::kFloat, wave::kMuLaw, wave::kPcm;
    const Case cases[] = {
        {{.formatTag = kPcm, .channels = 1, .sampleRate = 11025, .bitsPerSample = 8}, 90},
        {{.formatTag = kPcm, .channels = 2, .sampleRate = 11025, .bitsPerSample = 8}, 90},
        {{.formatTag = kPcm, .channels = 1, .sampleRate = 22050, .bitsPerSample = 16}, 30},
        {{.formatTag = kPcm, .channels = 2, .sampleRate = 8000, .bitsPerSample = 16}, 60},
        {{.formatTag = kPcm, .channels = 1, .sampleRate = 11025, .bitsPerSample = 24}, 60},
        {{.formatTag = kPcm, .channels = 4, .sampleRate = 16000, .bitsPerSample = 32}, 60},
        {{.formatTag = kFloat, .channels = 1, .sampleRate = 11025, .bitsPerSample = 32}, 60},
        {{.formatTag = kFloat, .channels = 2, .sampleRate = 11025, .bitsPerSample = 64}, 60},
        {{.formatTag = kALaw, .channels = 1, .sampleRate = 8000, .bitsPerSample = 8}, 60},
        {{.formatTag = kMuLaw, .channels = 2, .sampleRate = 8000, .bitsPerSample = 8}, 60},
        {{.formatTag = kPcm, .channels = 2, .sampleRate = 48000, .bitsPerSample = 16, .extensible = true}, 60},
        {{.formatTag = kFloat, .channels = 1, .sampleRate = 22050, .bitsPerSample = 32, .extensible = true}, 60},
    };
    for (const Case& c : cases) {
        const wave::Format& f = c.format;
        SCOPED_TRACE(testing::Message() << "tag " << f.formatTag << (f.extensible ? " extensible" : "") << ", "
                                        << f.channels << " x " << f.bitsPerSample << " bits at " << f.sampleRate);
        const pocsag::RenderOptions render{.sampleRate = static_cast<double>(f.sampleRate),
                                           .amplitude = c.amplitude, .noiseSigma = 3, .seed = 7,
                                           .lowpassAlpha = 0.5, .tailSamples = 3000};
        const auto levels = pocsag::RenderLevels(pocsag::TransmissionBits(pocsag::Batches(pages)), render);
        const auto others = pocsag::RenderLevels(pocsag::TransmissionBits(pocsag::Batches(otherPages)),
                                                 {.sampleRate = render.sampleRate, .inverted = true});
        wave::WriteFile(path, wave::File(f, wave::EncodeLevels(f, {levels, others})));

        RecordingView view;
        NullLevelMeter meter;
        DecoderOptions options;
        LogFile log;
        Decoder decoder(view, meter, options, log, FixedClock());
        decoder.ResetForRun();
        WaveFileSource toDecoder(WaveFileFieldsOf(audioDev, decoder.slicer),
                                 [&decoder](SampleBuffer block) { decoder.ProcessBuffer(block); }, [] {},
                                 path.string());
        ASSERT_EQ(toDecoder.ReadWaveFile(), std::nullopt);
        EXPECT_EQ(Pages(view.lines), expected);
        EXPECT_EQ(audioDev.sampleRate, static_cast<std::int32_t>(f.sampleRate));
        EXPECT_EQ(audioDev.channels, f.channels);
        EXPECT_EQ(audioDev.bitsPerSample, f.bitsPerSample);
    }
}

}  // namespace
