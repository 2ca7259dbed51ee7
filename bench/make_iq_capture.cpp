// Writes the radio benchmarks' capture as cu8 (what rtl_sdr writes):
//   make_iq_capture OUT.cu8 CARRYING SECONDS [WEAK_LEVEL]
// and prints the pages it carries, one "frequency ric text" a line, for bench/radio_channels.sh.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench/iq_capture.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fputs("usage: make_iq_capture OUT.cu8 CARRYING SECONDS [WEAK_LEVEL]\n", stderr);
        return 2;
    }
    const int carrying = std::atoi(argv[2]);
    const std::vector<std::uint8_t> bytes = iqsignal::Encode(
        bench::Capture(carrying, std::atof(argv[3]), argc == 5 ? std::atof(argv[4]) : 0.005),
        "cu8");
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    for (const bench::CarryingChannel& channel : bench::Traffic(carrying)) {
        for (const pocsag::Page& page : channel.pages)
            std::printf("%lld %u %s\n", static_cast<long long>(channel.channelHz), page.ric,
                        page.text.c_str());
    }
    return 0;
}
