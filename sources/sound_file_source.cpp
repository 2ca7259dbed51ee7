#include "sources/sound_file_source.h"

#include <algorithm>
#include <array>
#include <bit>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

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

}  // namespace

SoundFileSource::SoundFileSource(SampleSink& sink, std::function<void()> onEndOfFile,
                                 std::string fileName)
    : sink_(sink), onEndOfFile_(std::move(onEndOfFile)), fileName_(std::move(fileName)) {}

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
    const SoundFile file(sndfile->open(fileName_.c_str(), SFM_READ, &info), {sndfile});
    if (!file) return fileName_ + ": " + sndfile->strerror(nullptr);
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
    // As the WAV reader: a block is decoded while more than kBlockSize + 10 frames remain, or, for
    // a sink that decodes the whole input, to the last frame in a shorter last block.
    const bool whole = sink_.decodesWholeInput();
    sf_count_t remaining = info.frames;
    while (whole ? remaining > 0 : remaining > kBlockSize + 10) {
        const sf_count_t want = std::min<sf_count_t>(kBlockSize, remaining);
        const sf_count_t got = asFloat ? sndfile->readFloat(file.get(), floats.data(), want)
                                       : sndfile->readInt(file.get(), ints.data(), want);
        if (got < want) {
            const int error = sndfile->error(file.get());
            return fileName_ + ": " +
                   (error != SF_ERR_NO_ERROR ? sndfile->strerror(file.get())
                                             : "the file ends early");
        }
        const auto frames = static_cast<std::size_t>(got);
        ConvertFrames(format_.encoding, bytes, format_.FrameBytes(), frames, block.data());
        sink_.ProcessBuffer({block.data(), frames});
        remaining -= got;
    }
    sink_.EndOfInput();
    onEndOfFile_();
    return std::nullopt;
}
