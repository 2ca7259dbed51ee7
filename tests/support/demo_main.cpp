// pelorand-demo: encodes a few pages with the test encoder, adds receiver noise, and decodes
// them through the real chain, printing what the window's view would show.
#include <iostream>

#include "decoder/decoder.h"
#include "tests/support/pocsag_encoder.h"

namespace {
class StdoutView final : public MessageView {
  public:
    void AddLine(std::string_view text) override { std::cout << text << '\n'; }
    void Clear() override {}
};
}  // namespace

int main() {
    using pocsag::Coding;
    const std::vector<pocsag::Page> pages = {
        {.ric = 1234567, .coding = Coding::Alphanumeric, .text = "Hello from Pelorand"},
        {.ric = 11111, .coding = Coding::Numeric, .text = "0123456789 -U"},
        {.ric = 273040, .coding = Coding::Alphanumeric, .text = "Call the office, 555-0100"},
    };
    const auto samples = pocsag::TransmitU8(pages, {.amplitude = 90, .noiseSigma = 8, .seed = 2});
    StdoutView view;
    NullLevelMeter meter;
    DecoderOptions options;
    LogFile log;
    Decoder decoder(view, meter, options, log);
    decoder.ResetForRun();
    for (std::size_t at = 0; at < samples.size(); at += 1102) {
        decoder.ProcessBuffer(
            {samples.data() + at, std::min<std::size_t>(1102, samples.size() - at)});
    }
    return 0;
}
