// pelorand-demo: encodes a few pages with the test encoder, adds receiver noise, and decodes
// them through the real chain, printing what the window's view would show.
#include <iostream>

#include "tests/support/decoder_harness.h"
#include "tests/support/pocsag_encoder.h"

int main() {
    using pocsag::Coding;
    const std::vector<pocsag::Page> pages = {
        {.ric = 1234567, .coding = Coding::Alphanumeric, .text = "Hello from Pelorand"},
        {.ric = 11111, .coding = Coding::Numeric, .text = "0123456789 -U"},
        {.ric = 273040, .coding = Coding::Alphanumeric, .text = "Call the office, 555-0100"},
    };
    const auto samples = pocsag::TransmitU8(pages, {.amplitude = 90, .noiseSigma = 8, .seed = 2});
    DecoderHarness harness{Timestamper()};
    harness.ResetForRun();
    harness.FeedInBlocks(samples);
    for (const std::string& line : harness.view.lines) std::cout << line << '\n';
    return 0;
}
