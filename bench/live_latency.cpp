// How long a live page takes to show: a test-side rtl_tcp server streams IQ at real-time pace,
// pelorand-cli decodes it with --channels all, and each page's latency is from the moment the
// server sent its last codeword to the moment its line reached stdout. Prints the latencies'
// median, 99th percentile and maximum. Run by hand:
//   build/bench/live_latency [SAMPLE_RATE [PAGES]]   (default 960000 and 40)
// The server sends in pieces of up to 40 kB at its pace, so a codeword may leave up to about
// 20 ms before its time: a latency can read that much short.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/support/fake_rtl_tcp.h"
#include "tests/support/iq_signal.h"
#include "tests/support/pocsag_encoder.h"

namespace {

constexpr std::int64_t kCenter = 466050000;
constexpr double kBitRate = 1200;
constexpr double kSpacing = 1.5;
constexpr std::uint32_t kIdle = 0x7A89C197;

struct Sent {
    std::int64_t ric = 0;
    // Where the page's last codeword ends in the IQ.
    double endSeconds = 0.0;
};

double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    const double rate = argc > 1 ? std::atof(argv[1]) : 960000.0;
    const int pages = argc > 2 ? std::atoi(argv[2]) : 40;
    std::vector<iqsignal::Carrier> carriers;
    std::vector<Sent> sent;
    for (int i = 0; i < pages; ++i) {
        const pocsag::Page page{static_cast<std::uint32_t>(1300000 + i),
                                pocsag::Coding::Alphanumeric, "LIVE PAGE " + std::to_string(i)};
        const std::vector<std::uint32_t> words = pocsag::Batches({page});
        std::size_t last = 0;
        for (std::size_t w = 0; w < words.size(); ++w) {
            if (words[w] != kIdle && w % 17 != 0) last = w;
        }
        iqsignal::Carrier carrier;
        // Two channels 25 kHz either side of the centre, in turn.
        carrier.offsetHz = i % 2 == 0 ? 25000.0 : -25000.0;
        carrier.level = 0.1;
        carrier.bitRate = kBitRate;
        carrier.startSeconds = 0.2 + kSpacing * i;
        carrier.bits = pocsag::TransmissionBits(words);
        const double preamble =
            static_cast<double>(carrier.bits.size() - 32 * words.size()) / kBitRate;
        sent.push_back({page.ric, carrier.startSeconds + preamble +
                                      static_cast<double>(32 * (last + 1)) / kBitRate});
        carriers.push_back(std::move(carrier));
    }
    const double seconds = 0.2 + kSpacing * pages + 1.0;
    std::fprintf(stderr, "making %.0f s of IQ at %.0f samples/s...\n", seconds, rate);
    const std::vector<std::uint8_t> bytes =
        iqsignal::Encode(iqsignal::Generate({rate, seconds, 0.003, 5}, carriers), "cu8");

    testsupport::FakeRtlTcp server;
    server.ServeInTurn(testsupport::kRtlTcpGreeting, {bytes},
                       {.bytesPerSecond = 2 * rate, .holdLast = true});
    TempDir work;
    CliProcess cli({"--rtl-tcp", "127.0.0.1:" + std::to_string(server.port), "--sample-rate",
                    std::to_string(static_cast<long>(rate)), "--center", std::to_string(kCenter),
                    "--channels", "all", "--raster", "25k", "--json", "--no-log"},
                   work.path(), {.stdoutPipeBytes = 0});
    std::map<std::int64_t, double> shownAt;
    std::size_t seen = 0;
    const auto watch = [&](const std::string& out) {
        for (std::size_t end; (end = out.find('\n', seen)) != std::string::npos; seen = end + 1) {
            const std::string line = out.substr(seen, end - seen);
            const std::size_t at = line.find("\"ric\":");
            if (at != std::string::npos)
                shownAt.emplace(std::atoll(line.c_str() + at + 6), SteadyNow());
        }
        return shownAt.size() >= static_cast<std::size_t>(pages);
    };
    // The patience is a minute of no page at most.
    const bool all = cli.ReadUntil(watch);
    cli.StopWith(SIGINT);
    server.Join();
    const double start = static_cast<double>(server.streamStartNs.load()) * 1e-9;
    std::vector<double> latencies;
    for (const Sent& s : sent) {
        const auto found = shownAt.find(s.ric);
        if (found != shownAt.end()) latencies.push_back(found->second - (start + s.endSeconds));
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&latencies](double q) {
        if (latencies.empty()) return 0.0;
        return latencies[std::min(
            latencies.size() - 1,
            static_cast<std::size_t>(q * static_cast<double>(latencies.size())))];
    };
    std::printf("| sample rate | channels watched | pages shown | p50 | p99 | max |\n");
    std::printf("|---|---|---|---|---|---|\n");
    std::printf("| %.0f S/s | --channels all (25k) | %zu of %d%s | %.3f s | %.3f s | %.3f s |\n",
                rate, latencies.size(), pages, all ? "" : " (timed out)", at(0.5), at(0.99),
                latencies.empty() ? 0.0 : latencies.back());
    if (!cli.Err().empty()) std::fprintf(stderr, "pelorand-cli said: %s", cli.Err().c_str());
    return latencies.size() == static_cast<std::size_t>(pages) ? 0 : 1;
}
