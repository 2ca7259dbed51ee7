#include "sources/sound_file_source.h"

#include <algorithm>
#include <array>
#include <bit>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "sources/file_damage.h"
#include "sources/sndfile_library.h"

// libsndfile hands samples over in the host's order; ConvertFrames reads little-endian bytes.
static_assert(std::endian::native == std::endian::little,
              "samples are passed on as host-order bytes");

namespace {

struct SndfileCloser {
    const SndfileLibrary* library;
    void operator()(SNDFILE* file) const { library->close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SndfileCloser>;

bool IsRiffWave(const std::string& fileName, bool& longEnough) {
    std::array<char, 12> header{};
    std::ifstream in(fileName, std::ios::binary);
    longEnough = static_cast<bool>(in.read(header.data(), header.size()));
    const std::string_view text(header.data(), header.size());
    return text.substr(0, 4) == "RIFF" && text.substr(8, 4) == "WAVE";
}

// Floating-point and lossy formats are read as floats, the rest as left-aligned 32-bit integers,
// whose top 8 bits are the top 8 bits of the file's samples.
bool ReadsAsFloat(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
            return true;
        default:
            return false;
    }
}

// The file opened again at the first frame after `from` that can be decoded: a few seeks a
// thousand frames apart, then further and further, so that a file cut short costs a few dozen
// tries however much its header promises.
SoundFile Resume(const SndfileLibrary* sndfile, const std::string& fileName, sf_count_t from,
                 sf_count_t frames) {
    constexpr sf_count_t kStep = 1024;
    constexpr int kNearTries = 32;
    sf_count_t step = kStep;
    for (sf_count_t at = from + kStep, tries = 1; at < frames; at += step, ++tries) {
        SF_INFO info{};
        SoundFile file(sndfile->open(fileName.c_str(), SFM_READ, &info), {sndfile});
        if (!file) return SoundFile(nullptr, {sndfile});
        if (sndfile->seek(file.get(), at, SEEK_SET) == at) return file;
        if (tries >= kNearTries) step *= 2;
    }
    return SoundFile(nullptr, {sndfile});
}

}  // namespace

SoundFileSource::SoundFileSource(SampleSink& sink, std::function<void()> onEndOfFile,
                                 std::string fileName, std::string path)
    : sink_(sink),
      onEndOfFile_(std::move(onEndOfFile)),
      fileName_(std::move(fileName)),
      path_(path.empty() ? fileName_ : std::move(path)) {}

bool SoundFileSource::Handles(const std::string& fileName) {
    bool longEnough = false;
    if (IsRiffWave(fileName, longEnough) || !longEnough) return false;
    // Without libsndfile no other format can be read; the WAV reader says why the file is not one.
    const SndfileLibrary* sndfile = LoadSndfile();
    if (sndfile == nullptr) return false;
    SF_INFO info{};
    const SoundFile file(sndfile->open(fileName.c_str(), SFM_READ, &info), {sndfile});
    return file != nullptr || sndfile->error(nullptr) != SF_ERR_UNRECOGNISED_FORMAT;
}

std::optional<std::string> SoundFileSource::ReadSoundFile() {
    const SndfileLibrary* sndfile = LoadSndfile();
    if (sndfile == nullptr)
        return fileName_ + ": libsndfile, which reads this format, is not installed";
    SF_INFO info{};
    SoundFile reading(sndfile->open(path_.c_str(), SFM_READ, &info), {sndfile});
    if (!reading) return fileName_ + ": " + sndfile->strerror(nullptr);
    if (info.channels < 1 || info.samplerate < 1) return fileName_ + ": no audio in the file";

    const bool asFloat = ReadsAsFloat(info.format);
    format_ = {info.samplerate, info.channels,
               asFloat ? SampleEncoding::Float32 : SampleEncoding::SignedPcm32};
    sink_.SetSampleRate(info.samplerate);

    const std::size_t values =
        static_cast<std::size_t>(kBlockSize) * static_cast<std::size_t>(info.channels);
    std::vector<float> floats(asFloat ? values : 0);
    std::vector<int> ints(asFloat ? 0 : values);
    const auto* bytes = asFloat ? reinterpret_cast<const std::uint8_t*>(floats.data())
                                : reinterpret_cast<const std::uint8_t*>(ints.data());
    std::vector<std::uint8_t> block(static_cast<std::size_t>(kBlockSize));
    // Every format libsndfile reads is finer than 8 bits, or read as floats.
    std::vector<float> full(sink_.readsFullSamples() ? static_cast<std::size_t>(kBlockSize) : 0);
    // As the WAV reader: a block is decoded while more than kBlockSize + 10 frames remain, or, for
    // a sink that decodes the whole input, to the last frame in a shorter last block.
    const bool whole = sink_.decodesWholeInput();
    const auto hand = [&](sf_count_t got) {
        const auto frames = static_cast<std::size_t>(got);
        ConvertFrames(format_.encoding, bytes, format_.FrameBytes(), frames, block.data());
        if (full.empty()) {
            sink_.ProcessBuffer({block.data(), frames});
            return;
        }
        ConvertFramesFull(format_.encoding, bytes, format_.FrameBytes(), frames, full.data());
        sink_.ProcessBuffer({block.data(), frames, full.data()});
    };
    FileDamage damage;
    sf_count_t position = 0;  // frames handed over, the skipped ones included
    while (whole ? position < info.frames : info.frames - position > kBlockSize + 10) {
        const sf_count_t want = std::min<sf_count_t>(kBlockSize, info.frames - position);
        const sf_count_t got = asFloat ? sndfile->readFloat(reading.get(), floats.data(), want)
                                       : sndfile->readInt(reading.get(), ints.data(), want);
        if (got > 0) hand(got);
        position += std::max<sf_count_t>(got, 0);
        if (got == want) continue;
        // A frame that cannot be decoded ends libsndfile's reading for good: the file is opened
        // afresh and read on from the first frame after the damage that can be found. Where none
        // can, the file ends here.
        reading = Resume(sndfile, path_, position, info.frames);
        if (!reading) {
            damage.missingFrames = info.frames - position;
            break;
        }
        const sf_count_t resumed = sndfile->seek(reading.get(), 0, SEEK_CUR);
        ++damage.damagedPlaces;
        damage.skippedFrames += resumed - position;
        // Silence in place of what was lost, so that positions after it stay true.
        std::fill(floats.begin(), floats.end(), 0.0F);
        std::fill(ints.begin(), ints.end(), 0);
        for (; position < resumed; position += std::min<sf_count_t>(kBlockSize, resumed - position))
            hand(std::min<sf_count_t>(kBlockSize, resumed - position));
    }
    sink_.EndOfInput();
    onEndOfFile_();
    if (damage.any()) return fileName_ + ": " + damage.Describe(info.samplerate);
    return std::nullopt;
}
