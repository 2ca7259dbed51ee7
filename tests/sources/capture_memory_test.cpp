// Memory over a long live run: 100,000 buffers (almost three hours of audio) through the fake
// driver, TAudioDev and a real Decoder. Heap bytes in use, as the C library counts them, must be
// the same at the end as after the first minutes: buffers are reused, not allocated per buffer.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/capture_format.h"
#include "decoder/decoder.h"
#include "sources/taudiodev.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/fake_wavein.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_errors.h"
#include "tests/support/recording_view.h"

namespace {

class CountingView final : public MessageView {
  public:
    void AddLine(std::string_view) override { ++lines; }
    void Clear() override {}
    std::size_t lines = 0;
};

// Bytes in blocks the C library's allocator has handed out and not yet taken back; the test needs
// two readings to be exactly equal.
std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// Reads the size and resident fields of /proc/self/statm, both counted in pages, and turns
// resident pages into KiB; with 4096-byte pages each page counts 4. If the file cannot be read,
// both stay 0 and the result is 0.
long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST(CaptureMemory, FlatOver100000Buffers) {
    std::vector<pocsag::Page> pages;
    for (std::uint32_t i = 0; i < 6; ++i) {
        pages.push_back({.ric = 5000 + 11 * i,
                         .coding = i % 2 ? pocsag::Coding::Numeric : pocsag::Coding::Alphanumeric,
                         .text = i % 2 ? "0123456789" : "A page on a long live run"});
    }
    // One transmission of six pages, replayed in a loop by feed for the whole run.
    const auto signal = pocsag::TransmitU8(
        pages, {.amplitude = 90, .noiseSigma = 10, .seed = 3, .leadSamples = 4000});
    const auto logPath =
        std::filesystem::temp_directory_path() / ("pelorand-memory-" + std::to_string(::getpid()));

    CountingView view;
    NullLevelMeter meter;
    DecoderOptions options;
    LogFile log;
    ASSERT_FALSE(log.Create(logPath.string()).has_value());
    // The view counts lines rather than keeping them.
    const Timestamper clock = FixedClock();
    ViewAndLog viewAndLog(view, log, clock);
    Decoder decoder(view, meter, options, viewAndLog, clock);
    FakeWaveIn driver;
    RecordingErrors errors;
    TAudioDev dev(driver, errors, decoder);
    decoder.ResetForRun();
    dev.devOpen(TAudioDev::kInput);
    dev.waveInBegin();

    std::size_t at = 0;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(capture::kBufferSize));
    // Each call fills the one reused block from the signal, wrapping to its start at the end, and
    // hands it to the driver; it stops with false as soon as the driver refuses a block.
    auto feed = [&](int buffers) {
        for (int i = 0; i < buffers; ++i) {
            for (auto& sample : block) {
                sample = signal[at];
                at = (at + 1) % signal.size();
            }
            if (!driver.Complete(block)) return false;
        }
        return true;
    };
    // Anything allocated once when decoding first starts is in place after these 1,000 buffers, so
    // the baseline taken next excludes it.
    ASSERT_TRUE(feed(1000));
    const std::size_t linesBefore = view.lines;
    const std::size_t heapBefore = HeapInUse();
    const long residentBefore = ResidentKiB();
    ASSERT_TRUE(feed(100000));
    const std::size_t heapAfter = HeapInUse();
    const long residentAfter = ResidentKiB();
    dev.devClose();
    log.Close();
    std::filesystem::remove(logPath);

    // Resident size is only recorded, never asserted, since pages the allocator keeps can stay
    // resident whatever the heap holds.
    RecordProperty("heap_bytes_after_1000_buffers", std::to_string(heapBefore));
    RecordProperty("heap_bytes_after_101000_buffers", std::to_string(heapAfter));
    RecordProperty("resident_kib_after_1000_buffers", std::to_string(residentBefore));
    RecordProperty("resident_kib_after_101000_buffers", std::to_string(residentAfter));
    std::printf(
        "heap in use: %zu bytes after 1,000 buffers, %zu after 101,000; resident: %ld KiB, %ld "
        "KiB\n",
        heapBefore, heapAfter, residentBefore, residentAfter);

    EXPECT_GT(view.lines, linesBefore + 1000);  // pages went on being decoded throughout
    EXPECT_EQ(heapAfter, heapBefore);
    // TAudioDev recycles its ring of headers, so the driver never sees more distinct headers than
    // there are ring slots.
    EXPECT_LE(driver.DistinctHeaders(), static_cast<std::size_t>(TAudioDev::kRingSlots));
    EXPECT_TRUE(errors.Texts().empty());
}

}  // namespace
