// pelorand-cli's switches beyond the classic decoder: --enhanced, --correct, --robust, --baud,
// --json, --dedupe.
#pragma once

#include <optional>
#include <string>

#include "common/decoder_options.h"

namespace CLI {
class App;
}

struct DecoderFlags {
    // The decoder we recommend for real signals: correction, robust timing and all three rates.
    bool enhanced = false;
    bool correct = false;
    bool robust = false;
    // 512, 1200, 2400 or auto; empty when not given: 512, or all three with --enhanced.
    std::string baud;
    // One JSON object per page on stdout instead of the view's lines.
    bool json = false;
    // pocsag, flex or auto; empty when not given: pocsag.
    std::string protocol;
    // Seconds within which a page heard again is passed on once; not given: the default window;
    // 0: off. The checked decoders only.
    std::optional<double> dedupe;
};

void AddDecoderFlags(CLI::App& app, DecoderFlags& flags);
// Sets the options that the next Start reads.
void ApplyDecoderFlags(const DecoderFlags& flags, DecoderOptions& options);
