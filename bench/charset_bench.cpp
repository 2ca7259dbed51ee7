// Pages per second through the stage that names RICs and reads text in a national variant: with
// nothing set, with a program-wide variant, and with a thousand aliases each choosing its own.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "session/alias_charset_stage.h"

namespace {

class Drop final : public PageSink {
  public:
    void Accept(const PageRecord& page) override { benchmark::DoNotOptimize(page.text.data()); }
};

PageRecord TextPage(std::int32_t ric) {
    PageRecord page;
    page.ric = ric;
    page.function = 3;
    page.type = "Alphanummeric";
    page.text = "Einsatz: Brand in der Hauptstra~e 12, Feuerwehr [berall alarmiert {ber Funk";
    return page;
}

void Run(benchmark::State& state, std::shared_ptr<const PageTextSettings> settings) {
    Drop drop;
    AliasCharsetStage stage(drop);
    if (settings) stage.Set(std::move(settings));
    std::int32_t ric = 0;
    for (auto _ : state) {
        stage.Accept(TextPage(ric));
        ric = (ric + 1) % 2000;
    }
    state.SetItemsProcessed(state.iterations());
}

void NothingSet(benchmark::State& state) {
    Run(state, nullptr);
}
void ProgramWideGerman(benchmark::State& state) {
    Run(state, std::make_shared<PageTextSettings>(PageTextSettings{{}, "de"}));
}
void ThousandAliases(benchmark::State& state) {
    auto settings = std::make_shared<PageTextSettings>();
    settings->charset = "de";
    for (std::int32_t ric = 0; ric < 1000; ++ric)
        settings->aliases.Set(ric,
                              {"Alias " + std::to_string(ric), "", ric % 2 ? "se" : "", false});
    Run(state, settings);
}

BENCHMARK(NothingSet);
BENCHMARK(ProgramWideGerman);
BENCHMARK(ThousandAliases);

}  // namespace

BENCHMARK_MAIN();
