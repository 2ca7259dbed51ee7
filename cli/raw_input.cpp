// Raw input of pelorand-cli: the samples of a pipe converted as a WAV file's are. The pipe is read
// many blocks at a time, so that a block costs no system call and no conversion call of its own;
// the decoder still gets them one block at a time.
#include "cli/raw_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "common/capture_format.h"

namespace {
// Blocks read and converted at a time: 70 KiB of 8-bit samples, 141 KiB of 16-bit ones, which
// stay in the processor's cache between the read, the conversion and the decoder.
constexpr std::size_t kBlocksPerRead = 64;
bool Stopping(const RunStop* stop) {
    return stop != nullptr && stop->asked();
}

}  // namespace

std::optional<std::string> RawInput::Run(CliRunContext& run) {
    const std::size_t frameBytes = format_.FrameBytes();
    run.sink.SetSampleRate(format_.sampleRate);

    const auto blockSamples = static_cast<std::size_t>(capture::kBufferSize);
    std::vector<std::uint8_t> raw(kBlocksPerRead * blockSamples * frameBytes);
    std::vector<std::uint8_t> samples(kBlocksPerRead * blockSamples);
    // The samples at their own resolution too, for the checked decoders (8-bit input has none).
    std::vector<float> full(
        HasFinerSamples(format_.encoding) && run.sink.readsFullSamples() ? samples.size() : 0);
    for (bool ended = false; !ended;) {
        // A pipe hands over what it has: fill the whole buffer before it is decoded.
        std::size_t filled = 0;
        while (filled < raw.size()) {
            if (!WaitForInput(fd_, run.runStop)) {
                ended = true;
                break;
            }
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
        ConvertFrames(format_.encoding, raw.data(), frameBytes, count, samples.data());
        if (!full.empty())
            ConvertFramesFull(format_.encoding, raw.data(), frameBytes, count, full.data());
        // Full blocks, then the last, shorter one.
        for (std::size_t at = 0; at < count; at += blockSamples) {
            // A stop asked for while a block was decoded ends the input here, as its end would;
            // one found while waiting for the pipe leaves what was read before it to decode.
            if (!ended && Stopping(run.runStop)) {
                ended = true;
                break;
            }
            run.sink.ProcessBuffer({samples.data() + at, std::min(blockSamples, count - at),
                                    full.empty() ? nullptr : full.data() + at});
        }
    }
    run.sink.EndOfInput();
    return std::nullopt;
}
