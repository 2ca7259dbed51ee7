// libFuzzer entry for the WAV file source: any bytes as the file, read through the real chain
// (slicer, synchroniser, assembler) to the view's page lines, with trace lines on for odd-sized
// inputs.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/message_view.h"
#include "decoder/decoder.h"
#include "decoder/log_page_sink.h"
#include "decoder/page_fan_out.h"
#include "decoder/view_page_sink.h"
#include "sources/read_wave_file.h"

namespace {

Timestamper FixedClock() {
    return Timestamper([] { return std::chrono::system_clock::time_point{}; },
                       std::locale::classic());
}

// The bytes as a file in memory, opened by the source under its /proc name as a file on disk is.
void Decode(int fd, bool trace) {
    NullMessageView view;
    NullLevelMeter meter;
    DecoderOptions options;
    options.trace = trace;
    const Timestamper clock = FixedClock();
    LogFile log;
    ViewPageSink viewPages(view, clock);
    LogPageSink logPages(log, view);
    PageFanOut pages;
    pages.AddSink(viewPages);
    pages.AddSink(logPages);
    Decoder decoder(view, meter, options, pages, clock);
    decoder.ResetForRun();
    WaveFileSource source(
        decoder, [] {}, "/proc/self/fd/" + std::to_string(fd));
    source.ReadWaveFile();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("wave", MFD_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    if (written == size) Decode(fd, size % 2 == 1);
    ::close(fd);
    return 0;
}
