// make_long_transmission DIR [MINUTES] [INVERTED]: a long stretch of air (30 minutes unless told)
// for the comparison with multimon-ng, made by our encoder. Transmissions of one to four pages,
// each with its preamble, stand between stretches of receiver noise; the same audio goes to
// DIR/long.raw (16-bit signed little-endian, 22050 samples/s, what both programs read on standard
// input), DIR/long16.wav (the same samples as a 16-bit WAV file) and DIR/long.wav (8-bit mono,
// 11025 samples/s), and the pages sent, as our log writes them, to DIR/pages.txt.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "tests/support/pocsag_encoder.h"
#include "tests/support/wave_writer.h"

namespace {

constexpr double kRawRate = 22050;
constexpr double kLevelToS16 = 256;  // levels are in 8-bit steps

std::string RandomText(std::mt19937& random, bool numeric) {
    static constexpr std::string_view kDigits = "0123456789 -";
    static constexpr std::string_view kWords[] = {
        "Call", "the",       "office", "at",  "once", "meeting", "moved",    "to",   "room",
        "B4,",  "ambulance", "ready",  "ETA", "15",   "min.",    "Pelorand", "test", "page"};
    std::string text;
    if (numeric) {
        const int length = std::uniform_int_distribution<int>(5, 20)(random);
        for (int i = 0; i < length; ++i) text += kDigits[random() % kDigits.size()];
        return text;
    }
    const int words = std::uniform_int_distribution<int>(2, 9)(random);
    for (int i = 0; i < words; ++i) {
        if (i > 0) text += ' ';
        text += kWords[random() % std::size(kWords)];
    }
    return text;
}

std::string LogLine(const pocsag::Page& page) {
    const bool numeric = page.coding == pocsag::Coding::Numeric;
    std::string text = page.text;
    while (numeric && text.size() % 5 != 0) text += ' ';
    return std::string(numeric ? "Nummeric" : "Alphanummeric") +
           "  RIC=" + std::to_string(page.ric) + "  Data: " + text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make_long_transmission DIR [MINUTES] [INVERTED]\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const double minutes = argc > 2 ? std::atof(argv[2]) : 30;
    const bool inverted = argc > 3 && std::string(argv[3]) == "1";
    std::filesystem::create_directories(dir);
    std::ofstream raw(dir / "long.raw", std::ios::binary);
    std::ofstream wav(dir / "long.wav", std::ios::binary);
    std::ofstream wav16(dir / "long16.wav", std::ios::binary);
    std::ofstream pages(dir / "pages.txt", std::ios::binary);
    const wave::Format format{};
    const wave::Format format16{.sampleRate = static_cast<std::uint32_t>(kRawRate),
                                .bitsPerSample = 16};
    const wave::Bytes placeholder = wave::File(format, {});
    wav.write(reinterpret_cast<const char*>(placeholder.data()),
              static_cast<std::streamsize>(placeholder.size()));
    wav16.write(reinterpret_cast<const char*>(placeholder.data()),
                static_cast<std::streamsize>(placeholder.size()));

    std::mt19937 random(512);
    const auto total = static_cast<std::uint64_t>(minutes * 60 * kRawRate);
    std::uint64_t written = 0;
    std::uint32_t wavSamples = 0;
    for (std::uint32_t transmission = 0; written < total; ++transmission) {
        std::vector<pocsag::Page> sent(std::uniform_int_distribution<std::size_t>(1, 4)(random));
        for (pocsag::Page& page : sent) {
            page.ric = std::uniform_int_distribution<std::uint32_t>(8, 2097151)(random);
            page.coding =
                random() % 3 == 0 ? pocsag::Coding::Numeric : pocsag::Coding::Alphanumeric;
            page.text = RandomText(random, page.coding == pocsag::Coding::Numeric);
            pages << LogLine(page) << "\n";
        }
        const int gap = std::uniform_int_distribution<int>(1 * 22050, 6 * 22050)(random);
        const std::vector<double> levels = pocsag::RenderLevels(
            pocsag::TransmissionBits(pocsag::Batches(sent)), {.sampleRate = kRawRate,
                                                              .amplitude = 70,
                                                              .inverted = inverted,
                                                              .noiseSigma = 10,
                                                              .seed = transmission,
                                                              .lowpassAlpha = 0.35,
                                                              .leadSamples = gap,
                                                              .tailSamples = 4000});
        wave::Bytes rawBytes;
        wave::Bytes wavBytes;
        rawBytes.reserve(levels.size() * 2);
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const long s16 = std::clamp(std::lround(levels[i] * kLevelToS16), -32768L, 32767L);
            wave::Append16(rawBytes, static_cast<std::uint16_t>(s16));
            if ((written + i) % 2 == 0) {
                wavBytes.push_back(
                    static_cast<std::uint8_t>(std::clamp(std::lround(128 + levels[i]), 0L, 255L)));
            }
        }
        raw.write(reinterpret_cast<const char*>(rawBytes.data()),
                  static_cast<std::streamsize>(rawBytes.size()));
        wav16.write(reinterpret_cast<const char*>(rawBytes.data()),
                    static_cast<std::streamsize>(rawBytes.size()));
        wav.write(reinterpret_cast<const char*>(wavBytes.data()),
                  static_cast<std::streamsize>(wavBytes.size()));
        written += levels.size();
        wavSamples += static_cast<std::uint32_t>(wavBytes.size());
    }
    // The sizes are known only now; both headers are as long as the placeholder.
    const auto writeHeader = [&placeholder](std::ofstream& file, const wave::Format& fmt,
                                            std::uint32_t dataBytes) {
        wave::Bytes header =
            wave::RiffHeader(static_cast<std::uint32_t>(placeholder.size() - 8 + dataBytes));
        wave::Append(header, wave::Chunk("fmt ", wave::FmtBody(fmt)));
        wave::Append(header, wave::ChunkHeader("data", dataBytes));
        file.seekp(0);
        file.write(reinterpret_cast<const char*>(header.data()),
                   static_cast<std::streamsize>(header.size()));
    };
    writeHeader(wav, format, wavSamples);
    writeHeader(wav16, format16, static_cast<std::uint32_t>(2 * written));
    std::cout << written / kRawRate / 60 << " minutes, " << written << " samples at 22050/s\n";
    return wav && wav16 && raw && pages ? 0 : 1;
}
