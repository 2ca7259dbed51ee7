#include "cli/decoder_flags.h"

#include <CLI/CLI.hpp>

void AddDecoderFlags(CLI::App& app, DecoderFlags& flags) {
    app.add_flag(
        "--enhanced", flags.enhanced,
        "the enhanced decoder: robust timing, soft-decision correction, all three bit rates "
        "(one with --baud)");
    app.add_flag("--correct", flags.correct, "correct up to 2 bit errors per codeword (BCH)");
    app.add_flag("--robust", flags.robust, "robust bit timing: matched filter and clock recovery");
    app.add_option(
           "--baud", flags.baud,
           "bit rate (default 512, auto with --enhanced); auto listens at all three, each page "
           "reported once")
        ->check(CLI::IsMember({"512", "1200", "2400", "auto"}))
        ->option_text("512|1200|2400|auto");
    app.add_option("--protocol", flags.protocol,
                   "pocsag (default), flex, or auto: POCSAG at its three rates and FLEX side by "
                   "side, each page reported once")
        ->check(CLI::IsMember({"pocsag", "flex", "auto"}))
        ->option_text("pocsag|flex|auto");
    app.add_option("--dedupe", flags.dedupe,
                   "with the checked decoders: a page heard again within this many seconds (from "
                   "another bit rate or channel, or sent again) is shown once; 0 shows every copy "
                   "(default 60)")
        ->check(CLI::Range(0.0, 86400.0))
        ->option_text("SECONDS");
    app.add_flag("--json", flags.json,
                 "print one JSON object per page instead of the view's lines");
}

void ApplyDecoderFlags(const DecoderFlags& flags, DecoderOptions& options) {
    options.correct = flags.correct;
    options.robust = flags.robust;
    const bool autoProtocol = flags.protocol == "auto";
    const std::string baud =
        flags.baud.empty() ? (flags.enhanced || autoProtocol ? "auto" : "512") : flags.baud;
    options.protocol = autoProtocol               ? DecoderOptions::kProtocolAuto
                       : flags.protocol == "flex" ? DecoderOptions::kProtocolFlex
                                                  : DecoderOptions::kProtocolPocsag;
    options.baud = baud == "auto" ? DecoderOptions::kBaudAuto : std::stoi(baud);
    if (flags.enhanced) {
        options.correct = true;
        options.robust = true;
    }
}
