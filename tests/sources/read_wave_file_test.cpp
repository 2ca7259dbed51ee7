// The WAV file source against files written to disk: where its blocks come from, what the chunk
// scan takes, how broken files end, and every sample format decoded to the same pages.
#include "sources/read_wave_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/capture_format.h"
#include "decoder/decoder.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_sink.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_writer.h"

namespace {

using wave::Bytes;

// Counts the entries of /proc/self/fd. The iterator's own descriptor is counted alike in every
// call, so only a difference between two counts shows a file left open by the source.
std::size_t OpenFiles() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Bytes that differ from block to block, so that a block read from the wrong place shows.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    // i * 7 alone repeats every 256 bytes; the i / 251 term shifts it, so byte 256 is (1792 + 1)
    // mod 256 = 1 rather than 0. Blocks taken from different offsets therefore do not match by
    // chance.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// Joins the pieces in order into one file image, so a test can place chunks anywhere and work out
// each offset by hand.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) wave::Append(all, part);
    return all;
}

// Wraps the writer's format body in a chunk with the id "fmt ", as the files built by hand below
// need.
Bytes Fmt(const wave::Format& format) {
    return wave::Chunk("fmt ", wave::FmtBody(format));
}

// The page lines of the view in the log's form: "<type>  RIC=<ric>  Data: <text>".
std::vector<std::string> Pages(const std::vector<std::string>& lines) {
    std::vector<std::string> pages;
    // Starts at 1 because each "Data: " line is joined to the line before it, which holds the type
    // and RIC.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].starts_with("Data: ")) pages.push_back(lines[i - 1] + "  " + lines[i]);
    }
    return pages;
}

// Every test writes to the same path in a fresh temporary directory. The members are declared in
// the order the source needs them: the directory, then the path in it, then the sink, and the
// source last.
class ReadWaveFileTest : public ::testing::Test {
  protected:
    // Clears what the previous run recorded and resets the end count before writing the file, so
    // one test can make several runs and check each on its own. It returns the source's error
    // text, or nullopt on success.
    std::optional<std::string> Run(const Bytes& file) {
        sink.Clear();
        ends = 0;
        wave::WriteFile(path, file);
        return source.ReadWaveFile();
    }

    TempDir dir;
    const std::filesystem::path path = dir / "test.wav";
    RecordingSink sink;
    // A reference into the sink, so it always shows the blocks of the latest run.
    const std::vector<Bytes>& blocks = sink.blocks;
    int ends = 0;
    // The end callback only counts its calls; the tests expect one call after each run that
    // succeeds and none after one that fails.
    WaveFileSource source{sink, [this] { ++ends; }, path.string()};
};

// The size in bytes over which each handed block is compared with the file; for 8-bit mono data
// one byte is one sample.
constexpr auto kBlock = static_cast<std::size_t>(capture::kBufferSize);

TEST_F(ReadWaveFileTest, HandsOverBlocksWhileMoreThanTenSamplesBeyondABlockRemain) {
    // The case numbers are worked for 1102-sample blocks. A block is given only while more than
    // 1102 + 10 = 1112 samples remain past the blocks already given: 1112 gives none, 1113 gives
    // one, 2214 gives one, 2215 gives two, and 11025 gives nine, since 11025 - 9 * 1102 = 1107 is
    // not above 1112.
    ASSERT_EQ(WaveFileSource::kBlockSize, 1102);
    struct Case {
        std::size_t dataBytes, blocks;
    };
    for (const Case c :
         {Case{11025, 9}, Case{1112, 0}, Case{0, 0}, Case{1113, 1}, Case{2214, 1}, Case{2215, 2}}) {
        SCOPED_TRACE(c.dataBytes);
        const Bytes file = wave::File({}, Pattern(c.dataBytes));
        // The writer's plain file has a 44-byte header: 12 for RIFF, 8 + 16 for "fmt ", and 8 for
        // the "data" header.
        ASSERT_EQ(file.size(), 44 + c.dataBytes);
        EXPECT_EQ(Run(file), std::nullopt);
        ASSERT_EQ(blocks.size(), c.blocks);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // For 8-bit mono, block i is the file's bytes from 44 + i * 1102 unchanged, so a block
            // read from a wrong offset fails here.
            const auto from = file.begin() + 44 + static_cast<std::ptrdiff_t>(i * kBlock);
            EXPECT_EQ(blocks[i], Bytes(from, from + kBlock)) << "block " << i;
        }
        // The rate of the "fmt " chunk comes before the first block.
        EXPECT_EQ(sink.order, "r" + std::string(c.blocks, 'b'));
        EXPECT_EQ(sink.rates, std::vector<std::int32_t>{11025});
        // The end callback runs even when no block was given, as with 0 or 1112 data bytes.
        EXPECT_EQ(ends, 1);
        // 1 again after the run; OpensTheFileForReadingOnly shows it is 0 while a block is being
        // handed over.
        EXPECT_EQ(source.mustOpenWaveFile(), 1);
    }
}

TEST_F(ReadWaveFileTest, ChunkScanTakesTheFormatFromFmtBeforeData) {
    const Bytes data = Pattern(2215);
    Bytes longFmt = wave::FmtBody({.sampleRate = 22050});
    // Fills the fmt body with "data" ids. The scan skips the whole body by its declared size, so
    // none of these is taken as the data chunk.
    while (longFmt.size() < 1000)
        wave::Append(longFmt, {'d', 'a', 't', 'a'});  // skipped, not a chunk
    longFmt.resize(1000);
    Bytes fullArea = wave::FmtBody({.sampleRate = 16000});
    // The 0xEE bytes past the basic fields change nothing read from the body: the expected format
    // is still 16000 Hz, one unsigned 8-bit channel.
    fullArea.resize(144, 0xEE);
    struct Case {
        const char* name;
        Bytes file;
        // Given to the sink, in order; none when the file has no "fmt " chunk before "data".
        std::vector<std::int32_t> rates;
        std::size_t dataAt;
    };
    // dataAt is worked out from the chunk layout. For example, "odd-sized chunk, no pad byte" is
    // 12 + (8 + 3) + 24 + 8 = 55, so the scan steps by the exact size with no alignment byte. "fmt
    // after data" and "no fmt" start at 12 + 8 = 20, because the scan stops at "data". A declared
    // data size of 0 or past the end is ignored, and samples are read to the file's end.
    const Case cases[] = {
        {"plain", wave::File({.sampleRate = 8000}, data), {8000}, 44},
        {"odd-sized chunk, no pad byte",
         Concat({wave::RiffHeader(), wave::Chunk("LIST", {1, 2, 3}), Fmt({.sampleRate = 8000}),
                 wave::Chunk("data", data)}),
         {8000},
         55},
        {"letter case differs",
         Concat({wave::RiffHeader(), wave::Chunk("FMT ", wave::FmtBody({.sampleRate = 8000})),
                 wave::Chunk("data", data)}),
         {},
         44},
        {"fmt after data",
         Concat({wave::RiffHeader(), wave::Chunk("data", data), Fmt({.sampleRate = 8000})}),
         {},
         20},
        {"no fmt", Concat({wave::RiffHeader(), wave::Chunk("data", data)}), {}, 20},
        {"not a RIFF header",
         Concat({Bytes(12, 'x'), Fmt({.sampleRate = 8000}), wave::Chunk("data", data)}),
         {8000},
         44},
        {"data size 0",
         Concat({wave::RiffHeader(), Fmt({}), wave::Chunk("data", data, 0)}),
         {11025},
         44},
        {"data size past the end",
         Concat({wave::RiffHeader(), Fmt({}), wave::Chunk("data", data, 0xFFFFFFFF)}),
         {11025},
         44},
        {"fmt body of 144 bytes",
         Concat({wave::RiffHeader(), wave::Chunk("fmt ", fullArea), wave::Chunk("data", data)}),
         {16000},
         12 + 8 + 144 + 8},
        {"fmt body of 1000 bytes",
         Concat({wave::RiffHeader(), wave::Chunk("fmt ", longFmt), wave::Chunk("data", data)}),
         {22050},
         12 + 8 + 1000 + 8},
        {"two fmt chunks, both given, the last counts",
         Concat({wave::RiffHeader(), Fmt({.sampleRate = 8000}), Fmt({.sampleRate = 22050}),
                 wave::Chunk("data", data)}),
         {8000, 22050},
         68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A source of its own for each file: one that has read no "fmt " chunk has the capture
        // format.
        RecordingSink fresh;
        // The end callback is empty here because this test checks only rates, format and blocks.
        WaveFileSource reader(
            fresh, [] {}, path.string());
        wave::WriteFile(path, c.file);
        ASSERT_EQ(reader.ReadWaveFile(), std::nullopt);
        EXPECT_EQ(fresh.rates, c.rates);
        // With no rate given, the format stays at the 11025 Hz the source starts with; otherwise
        // the last rate given counts, as in the case with two fmt chunks.
        const std::int32_t rate = c.rates.empty() ? 11025 : c.rates.back();
        EXPECT_EQ(reader.format(), (SampleFormat{rate, 1, SampleEncoding::UnsignedPcm8}));
        ASSERT_EQ(fresh.blocks.size(), 2u);
        // Every rate reaches the sink before the first block: one "r" per fmt chunk, then the two
        // blocks that 2215 samples give.
        EXPECT_EQ(fresh.order, std::string(c.rates.size(), 'r') + "bb");
        const auto from = c.file.begin() + static_cast<std::ptrdiff_t>(c.dataAt);
        EXPECT_EQ(fresh.blocks[0], Bytes(from, from + kBlock));
    }
}

TEST_F(ReadWaveFileTest, AFileWithoutFmtIsReadInTheFormatOfTheLastOneAndGivesNoRate) {
    const wave::Format stereo16{.channels = 2, .sampleRate = 22050, .bitsPerSample = 16};
    // 2215 frames of 4 bytes (two 16-bit channels) give two blocks.
    const Bytes frames = Pattern(2215 * 4);
    ASSERT_EQ(Run(wave::File(stereo16, frames)), std::nullopt);
    const std::vector<Bytes> first = blocks;
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(sink.rates, std::vector<std::int32_t>{22050});

    // This file has no fmt chunk, so the same frames are read as stereo 16-bit again and give the
    // same blocks, but no rate reaches the sink.
    ASSERT_EQ(Run(Concat({wave::RiffHeader(), wave::Chunk("data", frames)})), std::nullopt);
    EXPECT_EQ(blocks, first);
    EXPECT_TRUE(sink.rates.empty());
    EXPECT_EQ(source.format(), (SampleFormat{22050, 2, SampleEncoding::SignedPcm16}));
}

TEST_F(ReadWaveFileTest, BrokenFilesEndWithTheirErrorOrDecodeAndLeaveNothingOpen) {
    const Bytes data = Pattern(2215);
    const Bytes fmt = wave::FmtBody({});
    Bytes fmt144 = fmt;
    fmt144.resize(144);
    Bytes fmt1000 = fmt;
    fmt1000.resize(1000);
    // The expected error shows the header's tag as 0xFFFE with 0x55 as its subformat.
    wave::Format extensibleMp3{.formatTag = 0x55, .bitsPerSample = 16, .extensible = true};
    // Tag 0xFFFE without the extensible fields gives only a 16-byte body, which is too short for
    // that tag.
    wave::Format extensibleShort{.formatTag = 0xFFFE, .bitsPerSample = 16};
    struct Case {
        const char* name;
        Bytes file;
        std::optional<std::string> error;  // none: decodes
        std::size_t blocks = 0;
    };
    const std::string noData = "no data chunk";
    // An error case expects no blocks. "chunk size past the end" declares 100 bytes for a 20-byte
    // LIST body, so the skip passes the data chunk. "header cut in its size" leaves 6 of the 8
    // header bytes. With 65535 channels of 32 bits a frame is 262140 bytes, more than the 2215
    // data bytes, so the file decodes to no block without an error.
    const Case cases[] = {
        {"empty file", {}, noData},
        {"shorter than 12 bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0}, noData},
        {"RIFF header only", wave::RiffHeader(), noData},
        {"no data chunk", Concat({wave::RiffHeader(), Fmt({})}), noData},
        {"chunk size past the end",
         Concat({wave::RiffHeader(), wave::Chunk("LIST", Bytes(20), 100),
                 wave::Chunk("data", Bytes(50))}),
         noData},
        {"chunk size 0xFFFFFFFF",
         Concat({wave::RiffHeader(), wave::ChunkHeader("LIST", 0xFFFFFFFF),
                 wave::Chunk("data", data)}),
         noData},
        {"fmt size 0xFFFFFFFF",
         Concat({wave::RiffHeader(), wave::Chunk("fmt ", fmt144, 0xFFFFFFFF),
                 wave::Chunk("data", data)}),
         noData},
        {"data size 0xFFFFFFFF",
         Concat({wave::RiffHeader(), Fmt({}), wave::Chunk("data", data, 0xFFFFFFFF)}), std::nullopt,
         2},
        {"fmt body of 0 bytes",
         Concat({wave::RiffHeader(), wave::Chunk("fmt ", {}), wave::Chunk("data", data)}),
         "fmt chunk too short"},
        {"fmt body of 15 bytes",
         Concat({wave::RiffHeader(), wave::Chunk("fmt ", Bytes(fmt.begin(), fmt.begin() + 15)),
                 wave::Chunk("data", data)}),
         "fmt chunk too short"},
        {"fmt body of 144 bytes",
         Concat({wave::RiffHeader(), wave::Chunk("fmt ", fmt144), wave::Chunk("data", data)}),
         std::nullopt, 2},
        {"fmt body of 1000 bytes",
         Concat({wave::RiffHeader(), wave::Chunk("fmt ", fmt1000), wave::Chunk("data", data)}),
         std::nullopt, 2},
        {"header cut in its id", Concat({wave::RiffHeader(), Bytes{'d', 'a'}}), noData},
        {"header cut in its size",
         Concat({wave::RiffHeader(), Fmt({}), Bytes{'d', 'a', 't', 'a', 0xFF, 0xFF}}), noData},
        {"fmt body cut by the end",
         Concat({wave::RiffHeader(), wave::ChunkHeader("fmt ", 16), Bytes(10)}), noData},
        {"unknown format tag", wave::File({.formatTag = 0x55}, data),
         "unsupported format tag 0x0055"},
        {"extensible, other subformat", wave::File(extensibleMp3, data),
         "unsupported format tag 0xFFFE: its subformat is neither PCM nor float"},
        {"extensible, 16-byte body", wave::File(extensibleShort, data), "fmt chunk too short"},
        {"0 channels", wave::File({.channels = 0}, data), "the fmt chunk declares 0 channels"},
        {"12-bit PCM", wave::File({.bitsPerSample = 12}, data),
         "unsupported PCM sample size of 12 bits"},
        {"16-bit float", wave::File({.formatTag = wave::kFloat, .bitsPerSample = 16}, data),
         "unsupported float sample size of 16 bits"},
        {"16-bit A-law", wave::File({.formatTag = wave::kALaw, .bitsPerSample = 16}, data),
         "unsupported A-law sample size of 16 bits"},
        {"16-bit mu-law", wave::File({.formatTag = wave::kMuLaw, .bitsPerSample = 16}, data),
         "unsupported mu-law sample size of 16 bits"},
        {"sample rate below 512", wave::File({.sampleRate = 100}, data), std::nullopt, 2},
        {"sample rate 0", wave::File({.sampleRate = 0}, data), std::nullopt, 2},
        {"sample rate 0xFFFFFFFF", wave::File({.sampleRate = 0xFFFFFFFF}, data), std::nullopt, 2},
        {"65535 channels of 32 bits", wave::File({.channels = 65535, .bitsPerSample = 32}, data),
         std::nullopt, 0},
    };
    // Taken once before all cases: each case, failing or not, must leave the count as it was, so
    // no case leaves its file open.
    const std::size_t openBefore = OpenFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink fresh;
        int freshEnds = 0;
        WaveFileSource reader(
            fresh, [&freshEnds] { ++freshEnds; }, path.string());
        wave::WriteFile(path, c.file);
        const auto error = reader.ReadWaveFile();
        if (c.error) {
            // Every error is the file name, ": ", and the reason.
            EXPECT_EQ(error, path.string() + ": " + *c.error);
        } else {
            EXPECT_EQ(error, std::nullopt);
        }
        EXPECT_EQ(fresh.blocks.size(), c.blocks);
        // The end callback runs only after a run that returns no error.
        EXPECT_EQ(freshEnds, c.error ? 0 : 1);
        EXPECT_EQ(reader.mustOpenWaveFile(), 1);
        EXPECT_EQ(OpenFiles(), openBefore);
    }
}

// The header's 32 bits go to the sink as they are, as an int32: a rate of 0, or one that is
// negative as an int32, is the decoder's to make sense of; the file is read to its end all the
// same.
TEST_F(ReadWaveFileTest, TheHeadersRateReachesTheSinkExactlyAsRead) {
    const Bytes data = Pattern(5000);
    // 0xFFFFFFFF reaches the sink as -1 and 0x80000000 as INT32_MIN. 5000 samples give four
    // blocks: 5000 - 3 * 1102 = 1694 is above 1112, and 5000 - 4 * 1102 = 592 is not.
    for (const std::uint32_t rate :
         {100u, 511u, 0u, 11025u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(Run(wave::File({.sampleRate = rate}, data)), std::nullopt);
        EXPECT_EQ(sink.rates, std::vector<std::int32_t>{static_cast<std::int32_t>(rate)});
        EXPECT_EQ(sink.order, "rbbbb");
        EXPECT_EQ(source.format().sampleRate, static_cast<std::int32_t>(rate));
        EXPECT_EQ(ends, 1);
    }
}

TEST_F(ReadWaveFileTest, SampleRatesBelow512GiveNoBitTimingButDecodeToTheEnd) {
    DecoderHarness harness;
    DecoderOptions& options = harness.options;
    Decoder& decoder = harness.decoder;
    options.trace = true;
    harness.ResetForRun();
    // The decoder takes the sink's place, so rates and blocks go straight to it.
    WaveFileSource toDecoder(
        decoder, [] {}, path.string());
    // The same 8-bit signal is written under each rate; only the header's rate changes.
    const Bytes signal = pocsag::TransmitU8({{.ric = 1234567, .text = "slow"}}, {.noiseSigma = 20});
    for (const std::uint32_t rate : {100u, 511u, 0u, 0xFFFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(rate);
        wave::WriteFile(path, wave::File({.sampleRate = rate}, signal));
        EXPECT_EQ(toDecoder.ReadWaveFile(), std::nullopt);
        // samplesPerBit is the int32 rate divided by 512, truncated toward zero: 100, 511, 0 and
        // -1 all give 0, and INT32_MIN gives -4194304.
        EXPECT_EQ(decoder.slicer().samplesPerBit(), static_cast<std::int32_t>(rate) / 512);
        EXPECT_LE(decoder.slicer().samplesPerBit(), 0);
    }
}

TEST_F(ReadWaveFileTest, SystemErrorsNameTheFileAndTheReason) {
    // The reasons are the system's texts for the error numbers: ENOENT here.
    EXPECT_EQ(source.ReadWaveFile(), path.string() + ": No such file or directory");
    EXPECT_EQ(source.mustOpenWaveFile(), 1);
    EXPECT_EQ(ends, 0);

    source.SetFileName(dir.path().string());
    // EISDIR: the directory cannot be read as a file.
    EXPECT_EQ(source.ReadWaveFile(), dir.path().string() + ": Is a directory");
    EXPECT_EQ(source.mustOpenWaveFile(), 1);

    const std::filesystem::path pipe = dir / "pipe.wav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    source.SetFileName(pipe.string());
    // ESPIPE: a pipe cannot be seeked.
    EXPECT_EQ(source.ReadWaveFile(), pipe.string() + ": Illegal seek");
    EXPECT_EQ(source.mustOpenWaveFile(), 1);

    // The next run tries the file afresh.
    source.SetFileName(path.string());
    // After three failed runs the same source reads a good file normally: a failure leaves no
    // state that blocks the next run.
    EXPECT_EQ(Run(wave::File({}, Pattern(2215))), std::nullopt);
    EXPECT_EQ(blocks.size(), 2u);
}

TEST_F(ReadWaveFileTest, OpensTheFileForReadingOnly) {
    wave::WriteFile(path, wave::File({}, Pattern(2215)));
    // The file is made read-only so that opening it for writing would fail.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    std::vector<int> accessModes;
    // Runs during each block, while the source has the file open, and finds the descriptors linked
    // to the path.
    sink.duringBlock = [&](SampleBuffer) {
        EXPECT_EQ(source.mustOpenWaveFile(), 0);
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (std::filesystem::read_symlink(entry.path(), error) != path) continue;
            std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
            std::string key;
            std::string flags;
            // Skips the fdinfo fields up to "flags:", whose value is octal.
            while (info >> key >> flags && key != "flags:") {
            }
            accessModes.push_back(static_cast<int>(std::stol(flags, nullptr, 8)) & O_ACCMODE);
        }
    };
    EXPECT_EQ(source.ReadWaveFile(), std::nullopt);
    EXPECT_EQ(blocks.size(), 2u);
    // One read-only descriptor is seen in each of the two blocks, so exactly one is open on the
    // file at a time.
    EXPECT_EQ(accessModes, std::vector<int>(2, O_RDONLY));
    EXPECT_EQ(source.mustOpenWaveFile(), 1);
}

TEST_F(ReadWaveFileTest, AFailureThrownByProcessBufferClosesTheFile) {
    const std::size_t openBefore = OpenFiles();
    // The first block is recorded, then the callback throws. The exception leaves ReadWaveFile, no
    // end callback runs, and the descriptor count shows the file was closed on the way out.
    sink.duringBlock = [](SampleBuffer) { throw std::runtime_error("decoding failed"); };
    wave::WriteFile(path, wave::File({}, Pattern(5000)));
    EXPECT_THROW(source.ReadWaveFile(), std::runtime_error);
    EXPECT_EQ(blocks.size(), 1u);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(source.mustOpenWaveFile(), 1);
    EXPECT_EQ(OpenFiles(), openBefore);
}

TEST_F(ReadWaveFileTest, EveryRunStartsAtTheFirstSample) {
    ASSERT_EQ(Run(wave::File({}, Pattern(4000))), std::nullopt);
    const std::vector<Bytes> first = blocks;
    // Clears the blocks but not the end count, so the second run brings it to 2. The rerun reads
    // from the first sample again and gives the rate once more.
    sink.Clear();
    ASSERT_EQ(source.ReadWaveFile(), std::nullopt);
    EXPECT_EQ(blocks, first);
    EXPECT_EQ(sink.rates, std::vector<std::int32_t>{11025});
    EXPECT_EQ(ends, 2);
}

TEST_F(ReadWaveFileTest, AFileThatGrowsWhileItIsReadIsFollowed) {
    const Bytes more = Pattern(3000);
    // Appends 3000 bytes while the first block is handed over, past the data chunk's declared
    // size.
    sink.duringBlock = [&](SampleBuffer) {
        if (blocks.size() != 1) return;
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(more.data()),
                  static_cast<std::streamsize>(more.size()));
    };
    // 2215 samples give two blocks; with 3000 more written during the first, 5215 give four.
    ASSERT_EQ(Run(wave::File({}, Pattern(2215))), std::nullopt);
    EXPECT_EQ(blocks.size(), 4u);
    // With 5215 samples, block 3 covers samples 3306 to 4407, which lie in the appended bytes from
    // 3306 - 2215 = 1091 onward.
    EXPECT_EQ(blocks[3], Bytes(more.begin() + 3 * kBlock - 2215, more.begin() + 4 * kBlock - 2215));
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
        SCOPED_TRACE(testing::Message()
                     << c.format.channels << " channels, " << c.frames << " frames");
        const std::size_t sampleBytes = c.format.bitsPerSample / 8;
        const std::size_t frameBytes = sampleBytes * c.format.channels;
        const Bytes data = Pattern(c.frames * frameBytes);
        ASSERT_EQ(Run(wave::File(c.format, data)), std::nullopt);
        ASSERT_EQ(blocks.size(), c.blocks);
        for (std::size_t i = 0; i < c.blocks * kBlock; ++i) {
            const auto expected =
                static_cast<std::uint8_t>(data[i * frameBytes + sampleBytes - 1] ^ 0x80);
            ASSERT_EQ(blocks[i / kBlock][i % kBlock], expected) << "sample " << i;
        }
    }
}

// Samples are converted where they were read: across the read-ahead's refills, with a last odd
// byte, for the classic rule (the last block and ten samples stay) and for a sink that takes the
// whole input, and for frames larger than the read-ahead.
TEST_F(ReadWaveFileTest, LongFilesGiveEverySampleAcrossTheReadAhead) {
    struct Case {
        wave::Format format;
        std::size_t frames;
        std::size_t extraBytes;
        bool whole;
    };
    // 150 * 1102 + 5 = 165305 frames. The 16-bit cases add one stray byte that makes no whole
    // sample. In the last case a frame is 262140 bytes, larger than the read-ahead, with 7 bytes
    // left over.
    const Case cases[] = {
        {{.bitsPerSample = 8}, 150 * kBlock + 5, 0, false},
        {{.bitsPerSample = 8}, 150 * kBlock + 5, 0, true},
        {{.bitsPerSample = 16}, 150 * kBlock + 5, 1, false},
        {{.bitsPerSample = 16}, 150 * kBlock + 5, 1, true},
        {{.channels = 65535, .bitsPerSample = 32}, 3, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format.channels << "x" << c.format.bitsPerSample
                                        << " bits, " << c.frames << " frames, whole " << c.whole);
        const std::size_t sampleBytes = c.format.bitsPerSample / 8;
        const std::size_t frameBytes = sampleBytes * c.format.channels;
        const Bytes data = Pattern(c.frames * frameBytes + c.extraBytes);
        // With wholeInput set the sink takes every sample. Without it, blocks stop by the rule
        // checked in the first test.
        sink.wholeInput = c.whole;
        ASSERT_EQ(Run(wave::File(c.format, data)), std::nullopt);
        std::size_t expected = c.frames;
        if (!c.whole) {
            std::size_t full = 0;
            while (c.frames - full * kBlock > kBlock + 10) ++full;
            expected = full * kBlock;
        }
        // 8-bit samples are unsigned already; the wider ones flip the sign of their top byte.
        const std::uint8_t flip = c.format.bitsPerSample == 8 ? 0 : 0x80;
        std::size_t sample = 0;
        for (const Bytes& block : blocks) {
            for (const std::uint8_t value : block) {
                ASSERT_EQ(value, static_cast<std::uint8_t>(
                                     data[sample * frameBytes + sampleBytes - 1] ^ flip))
                    << "sample " << sample;
                ++sample;
            }
        }
        EXPECT_EQ(sample, expected);
    }
    sink.wholeInput = false;
}

TEST_F(ReadWaveFileTest, EveryFormatDecodesToThePagesOfItsFirstChannel) {
    const std::vector<pocsag::Page> pages = {
        {.ric = 1234567, .coding = pocsag::Coding::Alphanumeric, .text = "Any format, same page"},
        {.ric = 11111, .coding = pocsag::Coding::Numeric, .text = "0123456789"},
    };
    // Sent on the second channel, rendered inverted; its page must not appear, since only the
    // first channel is decoded.
    const std::vector<pocsag::Page> otherPages = {{.ric = 2222, .text = "second channel"}};
    // The lines as the view writes them, with its own spelling of the type names.
    const std::vector<std::string> expected = {
        "Alphanummeric  RIC=1234567  Data: Any format, same page",
        "Nummeric  RIC=11111  Data: 0123456789",
    };
    struct Case {
        wave::Format format;
        double amplitude;
        SampleEncoding encoding;  // as the source reports it
    };
    using wave::kALaw, wave::kFloat, wave::kMuLaw, wave::kPcm;
    using E = SampleEncoding;
    const Case cases[] = {
        {{.formatTag = kPcm, .channels = 1, .sampleRate = 11025, .bitsPerSample = 8},
         90,
         E::UnsignedPcm8},
        {{.formatTag = kPcm, .channels = 2, .sampleRate = 11025, .bitsPerSample = 8},
         90,
         E::UnsignedPcm8},
        {{.formatTag = kPcm, .channels = 1, .sampleRate = 22050, .bitsPerSample = 16},
         30,
         E::SignedPcm16},
        {{.formatTag = kPcm, .channels = 2, .sampleRate = 8000, .bitsPerSample = 16},
         60,
         E::SignedPcm16},
        {{.formatTag = kPcm, .channels = 1, .sampleRate = 11025, .bitsPerSample = 24},
         60,
         E::SignedPcm24},
        {{.formatTag = kPcm, .channels = 4, .sampleRate = 16000, .bitsPerSample = 32},
         60,
         E::SignedPcm32},
        {{.formatTag = kFloat, .channels = 1, .sampleRate = 11025, .bitsPerSample = 32},
         60,
         E::Float32},
        {{.formatTag = kFloat, .channels = 2, .sampleRate = 11025, .bitsPerSample = 64},
         60,
         E::Float64},
        {{.formatTag = kALaw, .channels = 1, .sampleRate = 8000, .bitsPerSample = 8}, 60, E::ALaw},
        {{.formatTag = kMuLaw, .channels = 2, .sampleRate = 8000, .bitsPerSample = 8},
         60,
         E::MuLaw},
        {{.formatTag = kPcm,
          .channels = 2,
          .sampleRate = 48000,
          .bitsPerSample = 16,
          .extensible = true},
         60,
         E::SignedPcm16},
        {{.formatTag = kFloat,
          .channels = 1,
          .sampleRate = 22050,
          .bitsPerSample = 32,
          .extensible = true},
         60,
         E::Float32},
    };
    for (const Case& c : cases) {
        const wave::Format& f = c.format;
        SCOPED_TRACE(testing::Message()
                     << "tag " << f.formatTag << (f.extensible ? " extensible" : "") << ", "
                     << f.channels << " x " << f.bitsPerSample << " bits at " << f.sampleRate);
        const pocsag::RenderOptions render{.sampleRate = static_cast<double>(f.sampleRate),
                                           .amplitude = c.amplitude,
                                           .noiseSigma = 3,
                                           .seed = 7,
                                           .lowpassAlpha = 0.5,
                                           .tailSamples = 3000};
        const auto levels =
            pocsag::RenderLevels(pocsag::TransmissionBits(pocsag::Batches(pages)), render);
        const auto others =
            pocsag::RenderLevels(pocsag::TransmissionBits(pocsag::Batches(otherPages)),
                                 {.sampleRate = render.sampleRate, .inverted = true});
        // The two level tracks are given to the encoder in channel order, pages first.
        wave::WriteFile(path, wave::File(f, wave::EncodeLevels(f, {levels, others})));

        // A fresh harness for each format, so no case's decoder state carries into the next.
        DecoderHarness harness;
        RecordingView& view = harness.view;
        Decoder& decoder = harness.decoder;
        harness.ResetForRun();
        WaveFileSource toDecoder(
            decoder, [] {}, path.string());
        ASSERT_EQ(toDecoder.ReadWaveFile(), std::nullopt);
        // Both pages appear for every encoding and channel count, decoded from channel 0 only.
        EXPECT_EQ(Pages(view.lines), expected);
        EXPECT_EQ(toDecoder.format(),
                  (SampleFormat{static_cast<std::int32_t>(f.sampleRate), f.channels, c.encoding}));
        // The decoder's rate is the header's rate, handed over through the sink interface before
        // the blocks.
        EXPECT_EQ(decoder.sampleRate(), static_cast<std::int32_t>(f.sampleRate));
    }
}

}  // namespace
