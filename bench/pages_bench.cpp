// The window's pages: how long the pages table's history takes to read from archives of growing
// size (the newest 1,000 pages, against reading the whole archive), and how fast pages go into
// the table (model and sort/filter proxy, with and without a filter), one page per call as in a
// file run.
//   build/bench/pages_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>

#include "app/pages/aliases.h"
#include "app/pages/pages_filter.h"
#include "app/pages/pages_model.h"
#include "outputs/archive_reader.h"
#include "outputs/page_archive.h"
#include "tests/support/temp_dir.h"

namespace {

PageRecord Page(int i, const std::string& text) {
    PageRecord page;
    page.received = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(1781563805000 + 1000LL * i));
    page.ric = 1000 + i % 5000;
    page.type = "Alphanummeric";
    page.text = text;
    page.source = "night.wav";
    page.position = 1.0 * i;
    return page;
}

// One archive per size, made once, its write-ahead log then checkpointed and emptied: an archive
// that grew over days of small commits, not one just written in one burst (whose log a reader
// must first scan; see WithAFreshLog).
const std::string& ArchiveOf(int pages) {
    static TempDir dir;
    static std::map<int, std::string> made;
    if (auto found = made.find(pages); found != made.end()) return found->second;
    const std::string path = (dir / ("pages-" + std::to_string(pages) + ".db")).string();
    PageArchive archive([](const std::string&) {});
    archive.Open(path);
    for (int i = 0; i < pages; ++i)
        archive.Accept(Page(i, "Call the office at once, room B4 " + std::to_string(i)));
    archive.Close();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return made[pages] = path;
}

// The same 100,000 pages just written in one burst by a writer that leaves its log to the next
// one (as pelorand-cli --archive does): the reader first reads the log.
void HistoryNewest1000WithAFreshLog(benchmark::State& state) {
    const TempDir dir;
    const std::string path = (dir / "burst.db").string();
    {
        PageArchive archive([](const std::string&) {});
        archive.Open(path);
        for (int i = 0; i < 100000; ++i)
            archive.Accept(Page(i, "Call the office at once, room B4 " + std::to_string(i)));
        archive.Close();
    }
    ArchiveFilter filter;
    filter.newest = 1000;
    for (auto _ : state) {
        std::size_t count = 0;
        if (ReadArchive(path, filter, [&](const ArchivedPage&) { ++count; }))
            state.SkipWithError("cannot read");
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(HistoryNewest1000WithAFreshLog)->Unit(benchmark::kMillisecond);

void HistoryNewest1000(benchmark::State& state) {
    const std::string& path = ArchiveOf(static_cast<int>(state.range(0)));
    ArchiveFilter filter;
    filter.newest = 1000;
    for (auto _ : state) {
        std::size_t count = 0;
        if (ReadArchive(path, filter, [&](const ArchivedPage&) { ++count; }))
            state.SkipWithError("cannot read");
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(HistoryNewest1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void HistoryWholeArchive(benchmark::State& state) {
    const std::string& path = ArchiveOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t count = 0;
        if (ReadArchive(path, ArchiveFilter(), [&](const ArchivedPage&) { ++count; }))
            state.SkipWithError("cannot read");
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(HistoryWholeArchive)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// range(0): pages added; range(1): 1 with the filter box holding "office 1", 0 without.
void PagesIntoTheTable(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    std::vector<ArchivedPage> pages;
    for (int i = 0; i < count; ++i) {
        pages.push_back(ArchivedPage::From(Page(i, "Call the office " + std::to_string(i))));
    }
    for (auto _ : state) {
        Aliases aliases;
        PagesModel model(aliases);
        PagesFilter filter;
        filter.setSourceModel(&model);
        if (state.range(1) != 0) filter.SetPattern("office 1");
        for (const ArchivedPage& page : pages) model.Add({page});
        benchmark::DoNotOptimize(filter.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(PagesIntoTheTable)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // The aliases are read from settings of the bench's own, not the user's.
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
