// The WAV file source: the chunk scan, the "fmt " chunk, and the blocks of samples converted to
// the chain's 8-bit samples.
#include "sources/read_wave_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <span>
#include <string_view>
#include <system_error>

#include "sources/file_damage.h"

namespace {

// Why a file run ends early; turned into "<file>: <reason>" where the run returns.
struct WaveFileError {
    std::string reason;
};

[[noreturn]] void ThrowSystemError(int error) {
    throw WaveFileError{std::system_category().message(error)};
}

std::uint16_t Read16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t Read32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(Read16(bytes)) | static_cast<std::uint32_t>(Read16(bytes + 2))
                                                           << 16;
}

std::string Hex16(std::uint16_t value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%04X", value);
    return text.data();
}

// The rest of KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT after their leading format tag.
constexpr std::array<std::uint8_t, 14> kSubFormatGuidTail = {
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint32_t kExtensibleFmtSize = 40;
constexpr std::uint32_t kPlainFmtSize = 16;

SampleEncoding EncodingOf(std::uint16_t formatTag, std::uint16_t subFormat, std::int32_t channels,
                          std::int32_t bitsPerSample) {
    const bool extensible = formatTag == WaveFileSource::kFormatExtensible;
    const std::uint16_t tag = extensible ? subFormat : formatTag;
    if (extensible && tag != WaveFileSource::kFormatPcm && tag != WaveFileSource::kFormatFloat) {
        throw WaveFileError{
            "unsupported format tag 0xFFFE: its subformat is neither PCM nor float"};
    }
    if (channels <= 0) throw WaveFileError{"the fmt chunk declares 0 channels"};
    const auto badSize = [bitsPerSample](std::string_view kind) {
        return WaveFileError{"unsupported " + std::string(kind) + " sample size of " +
                             std::to_string(bitsPerSample) + " bits"};
    };
    SampleEncoding encoding;
    switch (tag) {
        case WaveFileSource::kFormatPcm:
            switch (bitsPerSample) {
                case 8:
                    encoding = SampleEncoding::UnsignedPcm8;
                    break;
                case 16:
                    encoding = SampleEncoding::SignedPcm16;
                    break;
                case 24:
                    encoding = SampleEncoding::SignedPcm24;
                    break;
                case 32:
                    encoding = SampleEncoding::SignedPcm32;
                    break;
                default:
                    throw badSize("PCM");
            }
            break;
        case WaveFileSource::kFormatFloat:
            if (bitsPerSample == 32) {
                encoding = SampleEncoding::Float32;
            } else if (bitsPerSample == 64) {
                encoding = SampleEncoding::Float64;
            } else {
                throw badSize("float");
            }
            break;
        case WaveFileSource::kFormatALaw:
        case WaveFileSource::kFormatMuLaw:
            if (bitsPerSample != 8)
                throw badSize(tag == WaveFileSource::kFormatALaw ? "A-law" : "mu-law");
            encoding =
                tag == WaveFileSource::kFormatALaw ? SampleEncoding::ALaw : SampleEncoding::MuLaw;
            break;
        default:
            throw WaveFileError{"unsupported format tag " + Hex16(tag)};
    }
    return encoding;
}

}  // namespace

// The file while a run has it open: read only, every operation checked. Reads go through a
// read-ahead of 128 KiB, so that a block costs no system call of its own, and the samples are
// converted where they were read (Borrow), without a copy: the position is kept here, and the
// file's size is asked afresh whenever the size last seen says the end is near, so a file that
// is still being written is followed. A pipe is read as a stream: what remains after the position
// is known by reading ahead, and skipping reads past.
class WaveFileSource::OpenFile {
  public:
    // Without O_NONBLOCK a pipe's name would wait here for a writer; it is refused below instead,
    // as the reader needs the size of what it reads. A stream is read through ReadWaveStream.
    explicit OpenFile(const std::string& name)
        : fd_(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        if (fd_ < 0 || ::lseek(fd_, 0, SEEK_CUR) < 0) ThrowSystemError(errno);
    }
    // A stream already open, whose first bytes have been read.
    OpenFile(int fd, const std::vector<std::uint8_t>& head) : fd_(fd), stream_(true) {
        std::copy(head.begin(), head.end(), ahead_.begin());
        filled_ = head.size();
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Reads `size` bytes, fewer only where the file ends. Returns how many were read.
    std::size_t Read(std::uint8_t* into, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            if (next_ == filled_ && !Refill()) break;
            const std::size_t count = std::min(size - done, filled_ - next_);
            std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(next_), count, into + done);
            next_ += count;
            done += count;
        }
        position_ += static_cast<std::int64_t>(done);
        return done;
    }

    // Up to `size` bytes at the position, in the read-ahead itself: valid until the next call.
    // Fewer only where the file ends. A size beyond the read-ahead (a frame of thousands of
    // channels) grows it to that size.
    std::span<const std::uint8_t> Borrow(std::size_t size) {
        Ahead(size);
        const std::size_t count = std::min(size, filled_ - next_);
        const std::span<const std::uint8_t> bytes(ahead_.data() + next_, count);
        next_ += count;
        position_ += static_cast<std::int64_t>(count);
        return bytes;
    }

    // Moves on by exactly `bytes`; past the end is allowed, the next read then finds the end.
    void Skip(std::uint32_t bytes) {
        position_ += bytes;
        if (bytes <= filled_ - next_) {
            next_ += bytes;
            return;
        }
        if (stream_) {
            for (std::size_t left = bytes - (filled_ - next_); left > 0 && Refill();) {
                next_ = std::min(left, filled_);
                left -= next_;
            }
            return;
        }
        next_ = filled_ = 0;
        if (::lseek(fd_, static_cast<off_t>(position_), SEEK_SET) < 0) ThrowSystemError(errno);
    }

    std::int64_t position() const { return position_; }

    // The file's size now; a stream's once it has been read to its end.
    std::int64_t Size() {
        if (stream_) {
            std::int64_t size = position_ + static_cast<std::int64_t>(filled_ - next_);
            while (Refill()) size += static_cast<std::int64_t>(filled_);
            next_ = filled_;
            return size;
        }
        struct stat status {};
        if (::fstat(fd_, &status) != 0) ThrowSystemError(errno);
        return static_cast<std::int64_t>(status.st_size);
    }

    // Whether more than `bytes` remain after the position.
    bool MoreThan(std::int64_t bytes) {
        if (stream_) {
            Ahead(static_cast<std::size_t>(bytes) + 1);
            return static_cast<std::int64_t>(filled_ - next_) > bytes;
        }
        if (size_ - position_ <= bytes) {
            struct stat status {};
            if (::fstat(fd_, &status) != 0) ThrowSystemError(errno);
            size_ = static_cast<std::int64_t>(status.st_size);
        }
        return size_ - position_ > bytes;
    }

    void Close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) ThrowSystemError(errno);
    }

  private:
    // Reads on until `size` bytes follow the position in the read-ahead, or the file ends.
    void Ahead(std::size_t size) {
        if (filled_ - next_ >= size) return;
        std::copy(ahead_.begin() + static_cast<std::ptrdiff_t>(next_),
                  ahead_.begin() + static_cast<std::ptrdiff_t>(filled_), ahead_.begin());
        filled_ -= next_;
        next_ = 0;
        if (size > ahead_.size()) ahead_.resize(size);
        while (filled_ < size) {
            const ssize_t got = ::read(fd_, ahead_.data() + filled_, ahead_.size() - filled_);
            if (got == 0) break;
            if (got < 0) {
                if (errno == EINTR) continue;
                ThrowSystemError(errno);
            }
            filled_ += static_cast<std::size_t>(got);
        }
    }

    bool Refill() {
        for (;;) {
            const ssize_t got = ::read(fd_, ahead_.data(), ahead_.size());
            if (got >= 0) {
                next_ = 0;
                filled_ = static_cast<std::size_t>(got);
                return got > 0;
            }
            if (errno != EINTR) ThrowSystemError(errno);
        }
    }

    int fd_;
    bool stream_ = false;
    std::vector<std::uint8_t> ahead_ = std::vector<std::uint8_t>(128 * 1024);
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    std::int64_t position_ = 0;  // of the next byte handed out
    std::int64_t size_ = 0;      // as last seen
};

WaveFileSource::WaveFileSource(SampleSink& sink, std::function<void()> onEndOfFile,
                               std::string fileName)
    : sink_(sink), onEndOfFile_(std::move(onEndOfFile)), fileName_(std::move(fileName)) {}

std::optional<std::string> WaveFileSource::ReadWaveFile() {
    return Read(std::nullopt, {});
}

std::optional<std::string> WaveFileSource::ReadWaveStream(int fd,
                                                          const std::vector<std::uint8_t>& head) {
    return Read(fd, head);
}

std::optional<std::string> WaveFileSource::Read(std::optional<int> stream,
                                                const std::vector<std::uint8_t>& head) {
    if (mustOpenWaveFile_ != 1) {
        if (stream) ::close(*stream);
        return fileName_ + ": the file is already being read";
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(kBlockSize));
    FileDamage damage;
    try {
        OpenFile file = stream ? OpenFile(*stream, head) : OpenFile(fileName_);
        mustOpenWaveFile_ = 0;
        // Set back however the run ends, a failure thrown by the sink included.
        struct Reopen {
            std::uint8_t& flag;
            ~Reopen() { flag = 1; }
        } reopen{mustOpenWaveFile_};
        ScanChunks(file);
        DecodeBlocks(file, block);
        sink_.EndOfInput();
        damage.missingFrames = MissingFrames(file.Size());
        file.Close();
    } catch (const WaveFileError& error) {
        return fileName_ + ": " + error.reason;
    }
    onEndOfFile_();
    if (damage.any()) return fileName_ + ": " + damage.Describe(sampleRate_);
    return std::nullopt;
}

std::int64_t WaveFileSource::MissingFrames(std::int64_t fileSize) const {
    if (dataEnd_ < 0 || fileSize >= dataEnd_) return 0;
    const auto frameBytes = static_cast<std::int64_t>(format_.FrameBytes());
    return (dataEnd_ - fileSize + frameBytes - 1) / frameBytes;
}

void WaveFileSource::ScanChunks(OpenFile& file) {
    // The RIFF header is not looked at: chunks are scanned from offset 12 whatever it says.
    dataEnd_ = -1;
    std::array<std::uint8_t, 12> riff{};
    file.Read(riff.data(), riff.size());
    for (;;) {
        std::array<std::uint8_t, 8> header{};
        if (file.Read(header.data(), header.size()) < header.size()) {
            throw WaveFileError{"no data chunk"};
        }
        const std::string_view id(reinterpret_cast<const char*>(header.data()), 4);
        const std::uint32_t bodySize = Read32(header.data() + 4);
        if (id == "data") {
            // The samples run to the end of the file whatever the size says; the size only tells
            // whether the file was cut short. 0 and sizes near 4 GiB are what recorders write
            // when they cannot go back to fill it in.
            dataEnd_ = bodySize == 0 || bodySize >= kUnknownDataSize
                           ? -1
                           : file.position() + static_cast<std::int64_t>(bodySize);
            return;
        }
        if (id == "fmt ") {
            ReadFmt(file, bodySize);
        } else {
            // Exactly the size: no pad byte after an odd-sized body.
            file.Skip(bodySize);
        }
    }
}

void WaveFileSource::ReadFmt(OpenFile& file, std::uint32_t bodySize) {
    if (bodySize < kPlainFmtSize) throw WaveFileError{"fmt chunk too short"};
    std::array<std::uint8_t, kFmtAreaSize> area{};
    const std::uint32_t taken = std::min(bodySize, kFmtAreaSize);
    // A body cut by the end of the file leaves no room for a "data" chunk after it.
    if (file.Read(area.data(), taken) < taken) throw WaveFileError{"no data chunk"};
    if (bodySize > taken) file.Skip(bodySize - taken);

    channels_ = Read16(&area[2]);
    sampleRate_ = static_cast<std::int32_t>(Read32(&area[4]));
    bitsPerSample_ = Read16(&area[14]);
    // Exactly as the header holds it: the sink decides what a rate of 0 or one beyond the int32
    // range means.
    sink_.SetSampleRate(sampleRate_);
    formatTag_ = Read16(&area[0]);
    subFormat_ = 0;
    if (formatTag_ == kFormatExtensible) {
        if (taken < kExtensibleFmtSize) throw WaveFileError{"fmt chunk too short"};
        if (std::equal(kSubFormatGuidTail.begin(), kSubFormatGuidTail.end(), &area[26])) {
            subFormat_ = Read16(&area[24]);
        }
    }
}

void WaveFileSource::DecodeBlocks(OpenFile& file, std::vector<std::uint8_t>& block) {
    format_ = {sampleRate_, channels_,
               EncodingOf(formatTag_, subFormat_, channels_, bitsPerSample_)};
    const std::size_t frameBytes = format_.FrameBytes();
    const std::size_t samples = block.size();
    // A block is decoded while more than kBlockSize + 10 whole frames remain; the last
    // kBlockSize + 10 samples or fewer are not.
    const std::int64_t moreThan =
        (static_cast<std::int64_t>(samples) + 11) * static_cast<std::int64_t>(frameBytes) - 1;

    // A sink that decodes the whole input gets the last samples too, as a shorter last block.
    const bool whole = sink_.decodesWholeInput();
    if (format_.encoding == SampleEncoding::UnsignedPcm8 && frameBytes == 1) {
        // The format of the sound card: the bytes are the samples, handed over where they were
        // read.
        while (whole || file.MoreThan(moreThan)) {
            const std::span<const std::uint8_t> got = file.Borrow(samples);
            if (got.size() < samples) {  // the end, or cut while we read
                if (whole && !got.empty()) sink_.ProcessBuffer({got.data(), got.size()});
                return;
            }
            sink_.ProcessBuffer({got.data(), samples});
        }
        return;
    }
    // Whole frames are converted in pieces of at most 64 KiB (one frame where a frame is larger),
    // to the 8-bit samples and, where the file has finer ones, to those too.
    constexpr std::size_t kPieceBytes = 64 * 1024;
    const std::size_t framesPerPiece =
        std::clamp<std::size_t>(kPieceBytes / frameBytes, 1, samples);
    std::vector<float> full(HasFinerSamples(format_.encoding) && sink_.readsFullSamples() ? samples
                                                                                          : 0);
    const float* fullData = full.empty() ? nullptr : full.data();
    const auto convert = [&](const std::uint8_t* bytes, std::size_t frames, std::size_t at) {
        ConvertFrames(format_.encoding, bytes, frameBytes, frames, block.data() + at);
        if (fullData != nullptr)
            ConvertFramesFull(format_.encoding, bytes, frameBytes, frames, full.data() + at);
    };
    while (whole || file.MoreThan(moreThan)) {
        for (std::size_t done = 0; done < samples;) {
            const std::size_t frames = std::min(framesPerPiece, samples - done);
            const std::size_t bytes = frames * frameBytes;
            if (const std::span<const std::uint8_t> piece = file.Borrow(bytes);
                piece.size() < bytes) {
                const std::size_t last = whole ? piece.size() / frameBytes : 0;
                convert(piece.data(), last, done);
                if (done + last > 0 && whole)
                    sink_.ProcessBuffer({block.data(), done + last, fullData});
                return;
            } else {
                convert(piece.data(), frames, done);
            }
            done += frames;
        }
        sink_.ProcessBuffer({block.data(), samples, fullData});
    }
}
