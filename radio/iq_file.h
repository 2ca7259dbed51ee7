// IQ recordings as the radio reads them: raw interleaved I/Q in the formats SDR tools write
// (cu8 from rtl_sdr, cs8, cs16 and cf32 little-endian) or a two-channel WAV file (I left, Q
// right; 16-bit or float, its rate from the header). Samples come out as complex floats, full
// scale 1. Every failure is one sentence naming the file.
#pragma once

#include <complex>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sf_private_tag;
struct SndfileLibrary;

namespace radio {

enum class IqFormat { kCu8, kCs8, kCs16, kCf32, kWav };

// "cu8", "cs8", "cs16", "cf32", "wav"; nullopt for any other name.
std::optional<IqFormat> ParseIqFormat(std::string_view name);
// The format a file's name suggests (".wav" for WAV); nullopt when it says none.
std::optional<IqFormat> FormatOfName(std::string_view path);
// Bytes of one I or Q value of a raw format.
std::size_t ValueBytes(IqFormat format);
// Raw values to samples: `bytes` holds whole I/Q pairs.
void ConvertIq(IqFormat format, std::span<const std::uint8_t> bytes,
               std::span<std::complex<float>> out);

class IqFile {
  public:
    IqFile() = default;
    ~IqFile();
    IqFile(const IqFile&) = delete;
    IqFile& operator=(const IqFile&) = delete;

    // What Open takes for IQ on standard input (raw only: a pipe from rtl_sdr).
    static constexpr const char* kStandardInput = "-";

    // Nullopt once open; otherwise why not.
    std::optional<std::string> Open(const std::string& path, IqFormat format);
    // A WAV file's rate from its header; 0 for raw IQ, whose rate the user gives.
    double sampleRate() const { return sampleRate_; }
    // Up to out.size() samples; 0 at the end of the file or after a read error. From standard
    // input, what the pipe has (at least one sample), waiting for it.
    std::size_t Read(std::span<std::complex<float>> out);
    // Once Read has given 0: what of the file could not be decoded (a read error, a last sample
    // cut short), or nullopt when it was read whole.
    const std::optional<std::string>& problem() const { return problem_; }

  private:
    std::optional<std::string> OpenStandardInput();
    std::optional<std::string> OpenWav();
    // "the IQ file PATH", or the standard input, for the sentences.
    std::string Where() const;
    std::size_t ReadRaw(std::span<std::complex<float>> out);
    // Bytes into bytes_ after what is carried, up to `want` in all; 0 at the end or on an error.
    std::size_t ReadSome(std::size_t want);
    std::size_t ReadWav(std::span<std::complex<float>> out);
    void Close();

    std::string path_;
    IqFormat format_ = IqFormat::kCu8;
    std::FILE* file_ = nullptr;
    // Standard input: read with read(2), never through stdio's buffer, so that a caller that
    // polls the descriptor sees every byte not yet taken.
    int stream_ = -1;
    int streamError_ = 0;
    sf_private_tag* sound_ = nullptr;
    const SndfileLibrary* sndfile_ = nullptr;
    double sampleRate_ = 0.0;
    std::vector<std::uint8_t> bytes_;
    std::size_t carried_ = 0;
    std::vector<float> frames_;
    std::optional<std::string> problem_;
};

}  // namespace radio
