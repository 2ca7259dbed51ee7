#include "radio/iq_file.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "sources/sndfile_library.h"

namespace radio {

namespace {

// Samples read from a file at a time.
constexpr std::size_t kChunkSamples = 16384;

float Finite(float value) {
    // A NaN or an infinity would stay in the channeliser's overlap and silence every channel.
    return std::isfinite(value) ? value : 0.0f;
}

std::string Plural(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::optional<IqFormat> ParseIqFormat(std::string_view name) {
    if (name == "cu8") return IqFormat::kCu8;
    if (name == "cs8") return IqFormat::kCs8;
    if (name == "cs16") return IqFormat::kCs16;
    if (name == "cf32") return IqFormat::kCf32;
    if (name == "wav") return IqFormat::kWav;
    return std::nullopt;
}

std::optional<IqFormat> FormatOfName(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string extension(path.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ParseIqFormat(extension);
}

std::size_t ValueBytes(IqFormat format) {
    switch (format) {
        case IqFormat::kCs16:
            return 2;
        case IqFormat::kCf32:
            return 4;
        default:
            return 1;
    }
}

void ConvertIq(IqFormat format, std::span<const std::uint8_t> bytes,
               std::span<std::complex<float>> out) {
    const std::size_t pair = 2 * ValueBytes(format);
    const std::size_t count = std::min(out.size(), bytes.size() / pair);
    const std::uint8_t* b = bytes.data();
    for (std::size_t i = 0; i < count; ++i, b += pair) {
        switch (format) {
            case IqFormat::kCu8:
                out[i] = {(b[0] - 127.5f) / 127.5f, (b[1] - 127.5f) / 127.5f};
                break;
            case IqFormat::kCs8:
                out[i] = {static_cast<std::int8_t>(b[0]) / 128.0f,
                          static_cast<std::int8_t>(b[1]) / 128.0f};
                break;
            case IqFormat::kCs16: {
                const auto i16 = static_cast<std::int16_t>(b[0] | (b[1] << 8));
                const auto q16 = static_cast<std::int16_t>(b[2] | (b[3] << 8));
                out[i] = {i16 / 32768.0f, q16 / 32768.0f};
                break;
            }
            case IqFormat::kCf32:
            case IqFormat::kWav: {
                float values[2];
                std::memcpy(values, b, sizeof values);  // the machine is little-endian
                out[i] = {Finite(values[0]), Finite(values[1])};
                break;
            }
        }
    }
}

IqFile::~IqFile() {
    Close();
}

void IqFile::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (stream_ >= 0) ::close(stream_);
    stream_ = -1;
    if (sound_ && sndfile_) sndfile_->close(sound_);
    sound_ = nullptr;
}

std::optional<std::string> IqFile::Open(const std::string& path, IqFormat format) {
    Close();
    path_ = path;
    format_ = format;
    problem_.reset();
    carried_ = 0;
    sampleRate_ = 0.0;
    if (path == kStandardInput) return OpenStandardInput();
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return "cannot open the IQ file " + path + ": " + std::strerror(errno);
    if (S_ISDIR(status.st_mode)) return "the IQ file " + path + " is a directory";
    if (format == IqFormat::kWav) return OpenWav();
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return "cannot open the IQ file " + path + ": " + std::strerror(errno);
    if (S_ISREG(status.st_mode)) {
        if (status.st_size == 0) return "the IQ file " + path + " is empty";
        const auto pair = static_cast<std::int64_t>(2 * ValueBytes(format));
        if (status.st_size < pair)
            return "the IQ file " + path + " holds less than one sample (" +
                   Plural(status.st_size, "byte", "bytes") + ")";
    }
    bytes_.resize(kChunkSamples * 2 * ValueBytes(format));
    return std::nullopt;
}

std::string IqFile::Where() const {
    return path_ == kStandardInput ? "the IQ on standard input" : "the IQ file " + path_;
}

std::optional<std::string> IqFile::OpenStandardInput() {
    if (format_ == IqFormat::kWav)
        return "IQ on standard input is read raw: give --iq-format cu8, cs8, cs16 or cf32";
    // A copy of the descriptor, so that closing it leaves standard input itself alone.
    stream_ = ::dup(STDIN_FILENO);
    if (stream_ < 0)
        return std::string("cannot read IQ from standard input: ") + std::strerror(errno);
    streamError_ = 0;
    bytes_.resize(kChunkSamples * 2 * ValueBytes(format_));
    return std::nullopt;
}

std::optional<std::string> IqFile::OpenWav() {
    sndfile_ = LoadSndfile();
    if (!sndfile_) return "cannot read the IQ WAV file " + path_ + ": libsndfile is not installed";
    SF_INFO info{};
    sound_ = sndfile_->open(path_.c_str(), SFM_READ, &info);
    if (!sound_)
        return "the IQ file " + path_ +
               " is not a WAV file that can be read: " + sndfile_->strerror(nullptr);
    if (info.channels != 2) {
        Close();
        return "the IQ file " + path_ + " has " + Plural(info.channels, "channel", "channels") +
               "; IQ in a WAV file takes two (I and Q)";
    }
    if (info.frames <= 0) {
        Close();
        return "the IQ file " + path_ + " holds no samples";
    }
    sampleRate_ = info.samplerate;
    frames_.resize(kChunkSamples * 2);
    return std::nullopt;
}

std::size_t IqFile::Read(std::span<std::complex<float>> out) {
    if (sound_) return ReadWav(out);
    if (file_ || stream_ >= 0) return ReadRaw(out);
    return 0;
}

std::size_t IqFile::ReadWav(std::span<std::complex<float>> out) {
    const sf_count_t want = static_cast<sf_count_t>(std::min(out.size(), kChunkSamples));
    const sf_count_t got = sndfile_->readFloat(sound_, frames_.data(), want);
    for (sf_count_t i = 0; i < got; ++i) {
        const auto k = static_cast<std::size_t>(i);
        out[k] = {Finite(frames_[2 * k]), Finite(frames_[2 * k + 1])};
    }
    if (got <= 0) {
        if (const int error = sndfile_->error(sound_); error != SF_ERR_NO_ERROR)
            problem_ = "could not read " + Where() + " to its end: " + sndfile_->strerror(sound_);
        Close();
        return 0;
    }
    return static_cast<std::size_t>(got);
}

std::size_t IqFile::ReadSome(std::size_t want) {
    if (stream_ < 0) return std::fread(bytes_.data() + carried_, 1, want - carried_, file_);
    for (;;) {
        const ssize_t got = ::read(stream_, bytes_.data() + carried_, want - carried_);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) {
            streamError_ = errno;
            return 0;
        }
    }
}

std::size_t IqFile::ReadRaw(std::span<std::complex<float>> out) {
    const std::size_t pair = 2 * ValueBytes(format_);
    const std::size_t want = std::min(out.size(), kChunkSamples) * pair;
    while (carried_ < want) {
        const std::size_t got = ReadSome(want);
        if (got == 0) break;
        carried_ += got;
        // A pipe hands over what it has: decoded at once rather than held for a whole chunk.
        if (stream_ >= 0 && carried_ >= pair) break;
    }
    const std::size_t whole = carried_ / pair;
    if (whole == 0) {
        if (stream_ >= 0 ? streamError_ != 0 : std::ferror(file_) != 0) {
            if (stream_ >= 0) errno = streamError_;
            problem_ = "could not read " + Where() + " to its end: " + std::strerror(errno);
        } else if (carried_ % ValueBytes(format_) == 0 && carried_ > 0) {
            problem_ = Where() +
                       " holds an odd number of values: its last I has no Q (left out); the "
                       "rest was decoded";
        } else if (carried_ > 0) {
            problem_ = Where() + " ends in the middle of a value (its last " +
                       Plural(static_cast<std::int64_t>(carried_), "byte was", "bytes were") +
                       " left out); the rest was decoded";
        }
        Close();
        return 0;
    }
    ConvertIq(format_, std::span(bytes_.data(), whole * pair), out);
    const std::size_t rest = carried_ - whole * pair;
    std::memmove(bytes_.data(), bytes_.data() + whole * pair, rest);
    carried_ = rest;
    return whole;
}

}  // namespace radio
