#include "cli/raw_input.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

std::optional<std::string> RawInput::Run(CliRunContext& run) {
    const std::size_t sampleBytes = SampleBytes(encoding_);
    run.audioDev.sampleRate = sampleRate_;
    run.audioDev.channels = 1;
    run.audioDev.bitsPerSample = static_cast<std::int32_t>(8 * sampleBytes);
    run.decoder.SetSampleRate(sampleRate_);  // samplesPerBit = rate div the bit rate
    if (run.audioDev.bufferSize <= 0) return "standard input: no block size is set";

    const auto samples = static_cast<std::size_t>(run.audioDev.bufferSize);
    std::vector<std::uint8_t> raw(samples * sampleBytes);
    std::vector<std::uint8_t> block(samples);
    for (bool ended = false; !ended;) {
        // A pipe hands over what it has: fill the whole block before it is decoded.
        std::size_t filled = 0;
        while (filled < raw.size()) {
            const ssize_t got = ::read(fd_, raw.data() + filled, raw.size() - filled);
            if (got == 0) {
                ended = true;
                break;
            }
            if (got < 0) {
                if (errno == EINTR) continue;
                return "standard input: " + std::system_category().message(errno);
            }
            filled += static_cast<std::size_t>(got);
        }
        // A last odd byte of 16-bit input is half a sample and is dropped.
        const std::size_t count = filled / sampleBytes;
        if (count == 0) continue;
        ConvertFrames(encoding_, raw.data(), sampleBytes, count, block.data());
        run.decoder.ProcessBuffer({block.data(), count});
    }
    return std::nullopt;
}
