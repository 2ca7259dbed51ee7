// pelorand-make-test-wav PATH: writes the sample recording that the repository keeps as test.wav,
// so that a first run of pelorand-cli shows pages at once. 8-bit mono at 11025 samples/s, as the
// sound card records, made by our encoder with a little receiver noise.
#include <iostream>

#include "tests/support/pocsag_encoder.h"
#include "tests/support/wave_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: pelorand-make-test-wav PATH\n";
        return 2;
    }
    using pocsag::Coding;
    const std::vector<pocsag::Page> pages = {
        {.ric = 1234567, .coding = Coding::Alphanumeric, .text = "Hello from Pelorand"},
        {.ric = 11111, .coding = Coding::Numeric, .text = "0123456789 -U"},
        {.ric = 273040, .coding = Coding::Alphanumeric, .text = "Call the office, 555-0100"},
    };
    const auto samples = pocsag::TransmitU8(pages, {.amplitude = 90,
                                                    .noiseSigma = 6,
                                                    .seed = 2,
                                                    .lowpassAlpha = 0.5,
                                                    .leadSamples = 2000,
                                                    .tailSamples = 2000});
    wave::WriteFile(argv[1], wave::File({}, samples));
    return 0;
}
