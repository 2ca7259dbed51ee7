// The collector's ingest: page records published at QoS 1 by several stations to a real broker
// (Debian's mosquitto, started here on 127.0.0.1) and archived by the collector into SQLite, one
// row per page, by the number of stations (each page heard by every one, so with 3 stations every
// row is a merge of three copies) and by the broker's in-flight window towards the collector.
//
// The stations publish while the collector is away (its session holds the pages at the broker);
// then the collector comes back and the time from its start to the last page committed is its
// ingest alone. The CPU seconds this process (the collector, nothing else runs in it then) and
// the broker spent are printed beside the wall clock: on a machine shared with other work the
// wall clock says more about the neighbours than about the collector. Run by hand.
#include <mosquitto.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/station_name.h"
#include "decoder/page_json.h"
#include "outputs/archive_reader.h"
#include "outputs/mqtt_collector.h"
#include "outputs/page_archive.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// A broker of its own for one row, with the given in-flight window and a queue deep enough that
// no page is dropped at the broker.
class BenchBroker {
  public:
    explicit BenchBroker(int inFlight) : port_(MosquittoBroker::FreePort()) {
        const std::string config = (dir_ / "mosquitto.conf").string();
        std::ofstream(config) << "listener " << port_ << " 127.0.0.1\nallow_anonymous true\n"
                              << "max_inflight_messages " << inFlight << "\n"
                              << "max_queued_messages 0\npersistence false\nlog_dest none\n"
                              << "user root\n";
        const char* argv[] = {"mosquitto", "-c", config.c_str(), nullptr};
        if (::posix_spawnp(&pid_, "mosquitto", nullptr, nullptr, const_cast<char* const*>(argv),
                           environ) != 0)
            throw std::runtime_error("cannot start mosquitto");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~BenchBroker() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    int port() const { return port_; }
    // User and system CPU seconds the broker has used so far.
    double CpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string field;
        double ticks = 0;
        for (int i = 1; i <= 15 && stat >> field; ++i)
            if (i == 14 || i == 15) ticks += std::stod(field);
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

  private:
    TempDir dir_;
    int port_;
    pid_t pid_ = 0;
};

std::string Record(int i, const std::string& station) {
    PageRecord page;
    page.received = std::chrono::system_clock::now();
    page.bitRate = 1200;
    page.ric = 1000 + i;
    page.function = 3;
    page.type = "Alphanummeric";
    const std::string text = "Page " + std::to_string(i) + ": fire drill at station 3, all units";
    page.text = text;
    page.source = "rtl_tcp 10.0.0.2:1234";
    page.frequencyHz = 466075000;
    page.station = station;
    return PageJson(page);
}

// One station's publisher: every record at QoS 1, as fast as the broker takes them.
void Publish(int port, const std::string& station, int pages) {
    std::atomic<int> acknowledged{0};
    mosquitto* client = mosquitto_new(nullptr, true, &acknowledged);
    mosquitto_max_inflight_messages_set(client, 1000);
    mosquitto_publish_callback_set(
        client, [](mosquitto*, void* count, int) { ++*static_cast<std::atomic<int>*>(count); });
    if (mosquitto_connect(client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "the bench's station cannot connect\n");
        std::exit(1);
    }
    mosquitto_loop_start(client);
    const std::string topic = "pelorand/pages/" + station;
    for (int i = 0; i < pages; ++i) {
        const std::string record = Record(i, station);
        mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(record.size()),
                          record.data(), 1, false);
    }
    // Queued in the client; delivered by its thread, and acknowledged, before the disconnect.
    const auto deadline = Clock::now() + std::chrono::seconds(300);
    while (acknowledged.load() < pages && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
}

struct Row {
    int stations;
    int inFlight;
    int pages;
};

double OwnCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts the collector and waits (bounded) for its subscription.
void StartCollector(MqttCollector& collector, int port) {
    std::string error;
    collector.Start(*MqttUrl::ParseSubscription(
        "mqtt://127.0.0.1:" + std::to_string(port) + "/pelorand/#", error));
    const auto patience = Clock::now() + std::chrono::seconds(20);
    while (!collector.subscribed() && Clock::now() < patience)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void Run(const Row& row) {
    BenchBroker broker(row.inFlight);
    TempDir dir;
    const std::string path = (dir / "collected.db").string();
    ArchiveSettings settings;
    settings.mergeWindow = std::chrono::milliseconds(60000);
    settings.maxPending = 50000;
    const auto say = [](const std::string& reason) {
        std::fprintf(stderr, "%s\n", reason.c_str());
    };
    PageArchive archive(say, settings);
    if (archive.Open(path)) std::exit(1);
    const CollectorSettings collectorSettings{.clientId = "collector-bench"};
    {
        // The session and its subscription, then away.
        MqttCollector first(
            archive, [](const std::string&) {}, collectorSettings);
        StartCollector(first, broker.port());
    }
    std::vector<std::thread> stations;
    for (int s = 0; s < row.stations; ++s)
        stations.emplace_back(Publish, broker.port(), "station" + std::to_string(s), row.pages);
    for (auto& station : stations) station.join();

    const std::uint64_t total = static_cast<std::uint64_t>(row.pages) * row.stations;
    const double ownBefore = OwnCpuSeconds();
    const double brokerBefore = broker.CpuSeconds();
    const auto start = Clock::now();
    MqttCollector collector(
        archive, [](const std::string&) {}, collectorSettings);
    StartCollector(collector, broker.port());
    const auto deadline = Clock::now() + std::chrono::seconds(300);
    while (archive.written() < total && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double ownCpu = OwnCpuSeconds() - ownBefore;
    const double brokerCpu = broker.CpuSeconds() - brokerBefore;
    collector.Stop();
    archive.Close();
    std::size_t rows = 0;
    ReadArchive(path, {}, [&](const ArchivedPage&) { ++rows; });
    const double copies = static_cast<double>(archive.written());
    std::printf("| %8d | %9d | %9.0f | %6zu | %6.2f | %15.0f | %9.2f | %20.0f | %12.2f |\n",
                row.stations, row.inFlight, copies, rows, seconds, copies / seconds, ownCpu,
                copies / ownCpu, brokerCpu);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 100000;
    mosquitto_lib_init();
    std::printf(
        "Collector ingest, broker on 127.0.0.1, QoS 1, SQLite (WAL), %d pages per "
        "station\n\n",
        pages);
    std::printf(
        "| stations | in flight | copies in | rows   | wall s | copies/s (wall) | "
        "own CPU s | copies per own CPU s | broker CPU s |\n");
    std::printf(
        "|---------:|----------:|----------:|-------:|-------:|----------------:|"
        "----------:|---------------------:|-------------:|\n");
    for (const Row row :
         {Row{1, 20, pages}, Row{1, 1000, pages}, Row{3, 20, pages / 3}, Row{3, 1000, pages / 3}})
        Run(row);
    mosquitto_lib_cleanup();
}
