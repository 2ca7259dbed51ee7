// Alert rules' cost, with 100 rules loaded: how long from a page's decoding to each kind of
// notification (the window's action, a command's effect, a webhook's request at a server on
// 127.0.0.1), and the whole decoder's throughput on dense traffic with the rules, the dedupe stage
// and both, against neither.
// Prints tables; run by hand: build/bench/alerts_bench
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "alerts/alert_stage.h"
#include "alerts/rules_file.h"
#include "common/message_view.h"
#include "decoder/decoder.h"
#include "decoder/page_dedupe.h"
#include "tests/alerts/test_http_server.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/pocsag_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 22050;
constexpr std::size_t kBlock = 1102;
constexpr int kRules = 100;
// The air is decoded this many times over in each run, for a time long enough to measure.
constexpr int kAirPasses = 30;

// 99 rules that look at RIC ranges and texts and match none of the bench's alert pages, then
// `last`.
std::vector<AlertRule> HundredRules(const std::string& last) {
    std::string json = R"({"rules":[)";
    for (int i = 0; i < kRules - 1; ++i) {
        json += R"({"name":"rule )" + std::to_string(i) + R"(","match":{"ric":[")" +
                std::to_string(10000 + i * 1000) + "-" + std::to_string(10000 + i * 1000 + 499) +
                R"("],"text":"alarm|fire|unit )" + std::to_string(i) +
                R"("},"actions":{"highlight":"#ff0000"}},)";
    }
    json += last + "]}";
    std::string problem;
    auto rules = ParseRules(json, problem);
    if (!rules) {
        std::fprintf(stderr, "alerts_bench: %s\n", problem.c_str());
        std::exit(1);
    }
    return std::move(*rules);
}

// Which stages follow the decoder, in the programs' order: the dedupe stage before the rules.
struct Setup {
    const char* name;
    bool rules;
    bool dedupe;
};
constexpr Setup kSetups[] = {{"none", false, false},
                             {"100 rules", true, false},
                             {"dedupe 60 s", false, true},
                             {"both", true, true}};

class NullSink final : public PageSink {
  public:
    void Accept(const PageRecord&) override { ++pages; }
    void AcceptRepeat(const PageRecord&, const PageRepeat&) override { ++repeats; }
    long pages = 0;
    long repeats = 0;
};

struct Spread {
    double median = 0;
    double worst = 0;
};

Spread SpreadOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// Polls `done` every 0.1 ms for at most 5 s; the time it took, or -1.
template <typename Done>
double MillisecondsUntil(Clock::time_point from, Done done) {
    const auto deadline = from + std::chrono::seconds(5);
    while (!done()) {
        if (Clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

void LatencyTable() {
    const std::filesystem::path mark =
        std::filesystem::temp_directory_path() / ("pelorand-bench-" + std::to_string(::getpid()));
    TestHttpServer server;
    constexpr int kTimes = 20;
    server.Serve(std::vector<int>(kTimes, 200));
    NullSink sink;
    AlertStage stage(sink);
    Clock::time_point notified;
    stage.SetWindowActions([&](const AlertRule&, const PageRecord&) { notified = Clock::now(); });
    stage.SetRules(HundredRules(R"({"name":"wanted","match":{"ric":999,"text":"fire"},
        "actions":{"notify":true,"command":["touch",")" +
                                mark.string() + R"("],"post":")" + server.Url() + R"("}})"));
    std::vector<double> window, command, webhook;
    PageRecord page;
    page.ric = 999;
    page.text = "FIRE at the mill, unit 7 to attend";
    for (int i = 0; i < kTimes; ++i) {
        std::filesystem::remove(mark);
        const std::size_t posted = server.bodies().size();
        const Clock::time_point decoded = Clock::now();
        stage.Accept(page);
        window.push_back(std::chrono::duration<double, std::milli>(notified - decoded).count());
        command.push_back(
            MillisecondsUntil(decoded, [&] { return std::filesystem::exists(mark); }));
        webhook.push_back(
            MillisecondsUntil(decoded, [&] { return server.bodies().size() > posted; }));
        // The command's runner takes the next page once it has seen this one end.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    stage.Finish(std::chrono::seconds(5));
    std::filesystem::remove(mark);
    std::printf("Decoded to notified, %d rules loaded, %d pages (goal: at most 200 ms)\n", kRules,
                kTimes);
    std::printf("%-34s %10s %10s\n", "notification", "median ms", "worst ms");
    const struct {
        const char* name;
        Spread spread;
    } rows[] = {{"window action (sound, notify)", SpreadOf(window)},
                {"command's effect (touch a file)", SpreadOf(command)},
                {"webhook request at the server", SpreadOf(webhook)}};
    for (const auto& row : rows)
        std::printf("%-34s %10.3f %10.3f\n", row.name, row.spread.median, row.spread.worst);
}

// Dense traffic: a transmission of four pages every second or so, 3 minutes at 22050 samples/s;
// every third transmission is sent twice, as networks repeat theirs, for the dedupe stage to meet.
std::vector<std::uint8_t> DenseAir() {
    std::mt19937 random(26);
    std::vector<std::uint8_t> air;
    for (std::uint32_t transmission = 0; air.size() < 180u * kRate; ++transmission) {
        std::vector<pocsag::Page> pages(4);
        for (pocsag::Page& page : pages) {
            page.ric = 8 + random() % 200000;
            page.coding = pocsag::Coding::Alphanumeric;
            page.text = random() % 2 == 0 ? "ALARM unit 12 fire at the mill" : "Meeting in B4";
        }
        const std::vector<double> levels = pocsag::RenderLevels(
            pocsag::TransmissionBits(pocsag::Batches(pages)), {.sampleRate = kRate,
                                                               .amplitude = 70,
                                                               .inverted = true,
                                                               .noiseSigma = 6,
                                                               .seed = transmission,
                                                               .leadSamples = kRate / 10,
                                                               .tailSamples = 2000});
        for (int copy = 0; copy < (transmission % 3 == 0 ? 2 : 1); ++copy)
            for (double level : levels)
                air.push_back(static_cast<std::uint8_t>(std::clamp(128.0 + level, 0.0, 255.0)));
    }
    return air;
}

struct DecodeRun {
    double seconds = 0;
    long pages = 0;
    long repeats = 0;
};

DecodeRun Decode(const std::vector<std::uint8_t>& air, const Setup& setup) {
    NullMessageView view;
    NullLevelMeter meter;
    DecoderOptions options;
    options.correct = true;
    options.robust = true;
    NullSink sink;
    AlertStage stage(sink);
    if (setup.rules) stage.SetRules(HundredRules(R"({"name":"last","match":{"text":"B4"}})"));
    // In the programs' order: the dedupe stage before the rules.
    PageDedupe dedupe(stage);
    dedupe.ResetForRun(setup.dedupe ? PageDedupe::kDefaultWindowSeconds : 0.0);
    const Timestamper clock;
    Decoder decoder(view, meter, options, dedupe, clock);
    decoder.ResetForRun();
    decoder.SetSampleRate(kRate);
    const std::size_t samples = air.size() / kBlock * kBlock;
    const auto start = Clock::now();
    for (int pass = 0; pass < kAirPasses; ++pass) {
        for (std::size_t at = 0; at < samples; at += kBlock)
            decoder.ProcessBuffer({air.data() + at, kBlock});
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {seconds, sink.pages, sink.repeats};
}

// The stages alone: pages of random RICs, half of them matching the last rule's text, every third
// one heard again a second later (a repeat for the dedupe stage), a page every 2 s of audio.
void StageTable() {
    std::mt19937 random(7);
    std::vector<PageRecord> pages;
    for (int i = 0; pages.size() < 1000; ++i) {
        PageRecord page;
        page.ric = static_cast<std::int32_t>(random() % 200000);
        page.function = 3;
        page.type = "Alphanummeric";
        page.text = i % 2 == 0 ? "ALARM unit 12 fire at the mill" : "Meeting in B4";
        page.sampleRate = kRate;
        page.atSample = static_cast<std::int64_t>(i) * 2 * kRate;
        pages.push_back(page);
        if (i % 3 == 0) {
            page.atSample += kRate;
            pages.push_back(page);
        }
    }
    std::printf(
        "\nThe stages alone, %zu pages a pass, a third of them repeats (best of 5 passes)\n",
        pages.size());
    std::printf("%-12s %14s\n", "stages", "us per page");
    for (const Setup& setup : kSetups) {
        NullSink sink;
        AlertStage stage(sink);
        if (setup.rules) stage.SetRules(HundredRules(R"({"name":"last","match":{"text":"B4"}})"));
        PageDedupe dedupe(stage);
        double best = 1e9;
        for (int pass = 0; pass < 5; ++pass) {
            dedupe.ResetForRun(setup.dedupe ? PageDedupe::kDefaultWindowSeconds : 0.0);
            const auto start = Clock::now();
            for (const PageRecord& page : pages) dedupe.Accept(page);
            best = std::min(
                best, std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        std::printf("%-12s %14.3f\n", setup.name, best / static_cast<double>(pages.size()));
    }
}

void ThroughputTable() {
    const std::vector<std::uint8_t> air = DenseAir();
    const double airSeconds = kAirPasses * static_cast<double>(air.size()) / kRate;
    constexpr std::size_t kCount = std::size(kSetups);
    // The best of five runs each, interleaved: the machine is shared.
    DecodeRun best[kCount];
    for (DecodeRun& run : best) run.seconds = 1e9;
    for (int pass = 0; pass < 5; ++pass) {
        for (std::size_t i = 0; i < kCount; ++i) {
            const DecodeRun run = Decode(air, kSetups[i]);
            if (run.seconds < best[i].seconds) best[i] = run;
        }
    }
    std::printf(
        "\nEnhanced decoder, %.0f s of dense 512 bit/s traffic (best of 5; goal: rules and "
        "dedupe within 10%%)\n",
        airSeconds);
    std::printf("%-12s %8s %8s %10s %14s %10s\n", "stages", "pages", "repeats", "seconds",
                "x real time", "vs none");
    for (std::size_t i = 0; i < kCount; ++i) {
        std::printf("%-12s %8ld %8ld %10.3f %14.1f %9.1f%%\n", kSetups[i].name, best[i].pages,
                    best[i].repeats, best[i].seconds, airSeconds / best[i].seconds,
                    100.0 * (best[i].seconds / best[0].seconds - 1.0));
    }
}

}  // namespace

int main() {
    LatencyTable();
    StageTable();
    ThroughputTable();
    return 0;
}
