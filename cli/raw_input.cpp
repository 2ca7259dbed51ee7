// Raw input of pelorand-cli: the samples of a pipe converted as a WAV file's are, block by block.
#include "cli/raw_input.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "common/capture_format.h"

std::optional<std::string> RawInput::Run(CliRunContext& run) {
    const std::size_t frameBytes = format_.FrameBytes();
    run.sink.SetSampleRate(format_.sampleRate);

    const auto samples = static_cast<std::size_t>(capture::kBufferSize);
    std::vector<std::uint8_t> raw(samples * frameBytes);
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
        const std::size_t count = filled / frameBytes;
        if (count == 0) continue;
        ConvertFrames(format_.encoding, raw.data(), frameBytes, count, block.data());
        run.sink.ProcessBuffer({block.data(), count});
    }
    run.sink.EndOfInput();
    return std::nullopt;
}
