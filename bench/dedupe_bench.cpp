// The dedupe stage's cost per page, by how many distinct pages its window holds (each page is
// compared with them all), for new pages and for repeats; a busy channel brings a few hundred
// pages a minute, and the stage remembers at most PageDedupe::kRemembered.
//   build/bench/dedupe_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "decoder/page_dedupe.h"

namespace {

class Discard final : public PageSink {
  public:
    void Accept(const PageRecord&) override { ++pages; }
    void AcceptRepeat(const PageRecord&, const PageRepeat&) override { ++repeats; }
    long pages = 0;
    long repeats = 0;
};

std::vector<std::string> Texts(std::size_t count) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i)
        texts.push_back("FIRE ALARM UNIT 4 MAIN STREET " + std::to_string(i));
    return texts;
}

// A steady window of `remembered` distinct pages: each page comes window / remembered seconds
// after the last, so as many expire as arrive. New pages cycle through twice as many texts as the
// window holds (none is still remembered when it comes again); a repeat is the newest page again.
void OnePage(benchmark::State& state, bool repeat) {
    const auto remembered = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string> texts = Texts(2 * remembered);
    constexpr std::int32_t kRate = 22050;
    const auto step = static_cast<std::int64_t>(PageDedupe::kDefaultWindowSeconds * kRate /
                                                static_cast<double>(remembered));
    Discard sink;
    PageDedupe dedupe(sink);
    dedupe.ResetForRun(PageDedupe::kDefaultWindowSeconds);
    PageRecord page;
    page.type = "Alphanummeric";
    page.sampleRate = kRate;
    std::size_t next = 0;
    const auto Next = [&] {
        page.ric = static_cast<std::int32_t>(1000 + next % 50);
        page.text = texts[next % texts.size()];
        page.atSample += step;
        ++next;
    };
    for (std::size_t i = 0; i < remembered; ++i) {
        Next();
        dedupe.Accept(page);
    }
    for (auto _ : state) {
        if (!repeat) Next();
        dedupe.Accept(page);
    }
    state.counters["new"] = static_cast<double>(sink.pages);
    state.counters["repeats"] = static_cast<double>(sink.repeats);
}

void NewPage(benchmark::State& state) {
    OnePage(state, false);
}
void RepeatedPage(benchmark::State& state) {
    OnePage(state, true);
}

}  // namespace

BENCHMARK(NewPage)->Arg(10)->Arg(100)->Arg(1000)->Arg(4096);
BENCHMARK(RepeatedPage)->Arg(10)->Arg(100)->Arg(1000)->Arg(4096);
BENCHMARK_MAIN();
