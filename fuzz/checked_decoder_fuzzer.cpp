// libFuzzer entry for the checked decoders (correction, robust timing, the three bit rates side by
// side): any bytes as 8-bit samples, the first three choosing the options, the input's rate and
// the size of the blocks, through the decoder and the once-per-page stage to the view's lines and
// the JSON record of each page. Its seeds (fuzz/corpus/checked_decoder) are the samples of the WAV
// reader's seed u8_mono.wav behind a few choices of those three bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/message_view.h"
#include "decoder/decoder.h"
#include "decoder/once_per_page.h"
#include "decoder/page_fan_out.h"
#include "decoder/page_json.h"
#include "decoder/view_page_sink.h"

namespace {

Timestamper FixedClock() {
    return Timestamper([] { return std::chrono::system_clock::time_point{}; },
                       std::locale::classic());
}

// Every page through the JSON formatter too, as --json, the archive and MQTT take it.
class JsonOfEveryPage final : public PageSink {
  public:
    void Accept(const PageRecord& page) override { length_ += PageJson(page).size(); }

  private:
    std::size_t length_ = 0;
};

constexpr std::array<int, 4> kBauds = {512, 1200, 2400, DecoderOptions::kBaudAuto};
// The seeds' rate (5.9 samples a bit at 512 bit/s, under two at 2400), ordinary rates, and one
// a sound card never gives.
constexpr std::array<std::int32_t, 8> kRates = {3020,  11025, 8000,  22050,
                                                44100, 48000, 96000, 5000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t choice = data[0];
    DecoderOptions options;
    options.baud = kBauds[choice & 3];
    options.correct = (choice & 4) != 0;
    options.robust = (choice & 8) != 0;
    options.trace = (choice & 16) != 0;
    // The classic decoder has a fuzzer of its own: this one always runs a checked chain.
    if (options.baud == 512 && !options.correct && !options.robust) options.correct = true;
    const std::int32_t rate = kRates[data[1] % kRates.size()];
    const std::size_t block = 1 + data[2] * 8u;
    data += 3;
    size -= 3;

    NullMessageView view;
    NullLevelMeter meter;
    const Timestamper clock = FixedClock();
    ViewPageSink viewPages(view, clock);
    JsonOfEveryPage json;
    PageFanOut pages;
    pages.AddSink(viewPages);
    pages.AddSink(json);
    OncePerPage once(pages);
    once.ResetForRun(options.baud == DecoderOptions::kBaudAuto);
    Decoder decoder(view, meter, options, once, clock);
    decoder.ResetForRun();
    decoder.SetSampleRate(rate);
    for (std::size_t at = 0; at < size; at += block) {
        decoder.ProcessBuffer({data + at, std::min(block, size - at)});
    }
    decoder.EndOfInput();
    return 0;
}
