// The collector against a real broker (Debian's mosquitto, started by the test on 127.0.0.1) and
// three real publishing stations: every page archived exactly once, with every station that
// heard it and the clean copy, across a station's restart, the broker's restart and the
// collector's own.
#include <gtest/gtest.h>
#include <mosquitto.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "outputs/archive_reader.h"
#include "outputs/mqtt_collector.h"
#include "outputs/mqtt_publisher.h"
#include "outputs/page_archive.h"
#include "tests/support/eventually.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/temp_dir.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::array<const char*, 3> kStations = {"north", "south", "east"};

MqttUrl Url(const std::string& text) {
    std::string error;
    auto url = text.find('#') != std::string::npos ? MqttUrl::ParseSubscription(text, error)
                                                   : MqttUrl::Parse(text, error);
    EXPECT_TRUE(url) << error;
    return *url;
}

// Page `i` as station `s` heard it: every tenth page damaged at the first station.
struct HeardPage {
    std::string text;
    PageRecord record;
};

HeardPage Heard(int i, std::size_t s) {
    HeardPage heard;
    const bool damaged = s == 0 && i % 10 == 0;
    heard.text = "Page " + std::to_string(i) + (damaged ? " st?tion 3" : " station 3");
    heard.record.received =
        std::chrono::system_clock::time_point(milliseconds(1781563805000)) + milliseconds(i * 100);
    heard.record.bitRate = 1200;
    heard.record.ric = 1000 + i;
    heard.record.function = 3;
    heard.record.type = "Alphanummeric";
    heard.record.damaged = damaged;
    heard.record.station = kStations[s];
    return heard;
}

class Station {
  public:
    Station(int port, std::size_t index) : index_(index), port_(port) { Start(); }
    void Start() {
        publisher_ = std::make_unique<MqttPublisher>([](const std::string&) {});
        MqttAccess access;
        access.discoveryPrefix.clear();
        access.topicStation = kStations[index_];
        publisher_->Start(Url("mqtt://127.0.0.1:" + std::to_string(port_) + "/pelorand/pages"),
                          access);
    }
    void Publish(int i) {
        HeardPage heard = Heard(i, index_);
        heard.record.text = heard.text;
        publisher_->Accept(heard.record);
    }
    void Restart() {
        EXPECT_FALSE(publisher_->Stop(seconds(20)));
        Start();
    }
    std::optional<std::string> Stop() { return publisher_->Stop(seconds(30)); }
    std::size_t queued() const { return publisher_->queued(); }

  private:
    std::size_t index_;
    int port_;
    std::unique_ptr<MqttPublisher> publisher_;
};

// Redeliveries after the broker's restart can bring the count of copies up to every station's
// before the last ones arrive (slowly, under a sanitizer): the count is taken once it has stood
// still for two seconds, within `bound`.
bool Settled(const MqttCollector& collector, seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto last = collector.received();
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(100));
        const auto now = std::chrono::steady_clock::now();
        if (const auto count = collector.received(); count != last) {
            last = count;
            since = now;
        } else if (now - since >= seconds(2)) {
            return true;
        }
    }
    return false;
}

ArchiveSettings MergingArchive() {
    ArchiveSettings settings;
    settings.mergeWindow = milliseconds(60000);
    return settings;
}

std::vector<ArchivedPage> ReadAll(const std::string& path) {
    std::vector<ArchivedPage> pages;
    const auto failure =
        ReadArchive(path, {}, [&](const ArchivedPage& page) { pages.push_back(page); });
    EXPECT_FALSE(failure) << *failure;
    return pages;
}

void ExpectEveryPageOnce(const std::string& path, int count) {
    const std::vector<ArchivedPage> pages = ReadAll(path);
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const ArchivedPage& page = pages[static_cast<std::size_t>(i)];
        SCOPED_TRACE(page.text);
        EXPECT_EQ(page.ric, 1000 + i);
        EXPECT_EQ(page.text, "Page " + std::to_string(i) + " station 3");
        EXPECT_FALSE(page.damaged);
        std::vector<std::string> stations;
        for (std::string_view rest = page.stations; !rest.empty();) {
            const std::size_t comma = std::min(rest.find(','), rest.size());
            stations.emplace_back(rest.substr(0, comma));
            rest.remove_prefix(std::min(comma + 1, rest.size()));
        }
        std::sort(stations.begin(), stations.end());
        EXPECT_EQ(stations, (std::vector<std::string>{"east", "north", "south"}));
    }
}

TEST(MqttCollector, ThreeStationsAStationRestartAndABrokerRestartArchiveEveryPageOnce) {
    constexpr int kPages = 300;
    TempDir dir;
    const std::string path = (dir / "collected.db").string();
    MosquittoBroker broker;
    PageArchive archive([](const std::string& reason) { ADD_FAILURE() << reason; },
                        MergingArchive());
    ASSERT_FALSE(archive.Open(path));
    MqttCollector collector(archive, [](const std::string&) {}, {.clientId = "collector-test"});
    collector.Start(Url("mqtt://127.0.0.1:" + std::to_string(broker.port()) + "/pelorand/#"));
    ASSERT_TRUE(Eventually([&] { return collector.subscribed(); }, seconds(20)));

    std::vector<std::unique_ptr<Station>> stations;
    for (std::size_t s = 0; s < kStations.size(); ++s)
        stations.push_back(std::make_unique<Station>(broker.port(), s));
    for (int i = 0; i < kPages; ++i) {
        if (i == kPages / 3) stations[1]->Restart();
        if (i == 2 * kPages / 3) {
            broker.Stop();
            broker.Start();
        }
        for (auto& station : stations) station->Publish(i);
    }
    // A publisher that cannot reach the broker stops at once: each is given time to deliver.
    ASSERT_TRUE(Eventually(
        [&] {
            return std::all_of(stations.begin(), stations.end(),
                               [](const auto& station) { return station->queued() == 0; });
        },
        seconds(60)));
    for (auto& station : stations) EXPECT_FALSE(station->Stop());
    // Every copy delivered (some perhaps twice, after the broker's restart).
    ASSERT_TRUE(Eventually([&] { return collector.received() >= 3u * kPages; }, seconds(60)))
        << collector.received();
    ASSERT_TRUE(Settled(collector, seconds(60))) << collector.received();
    collector.Stop();
    ASSERT_FALSE(archive.Close());
    EXPECT_EQ(archive.dropped(), 0u);
    ExpectEveryPageOnce(path, kPages);
}

// While the collector is away, the broker keeps its session's pages; they come on its return,
// and the copies it had already merge into the rows there are.
TEST(MqttCollector, PagesPublishedWhileTheCollectorIsAwayWaitForIt) {
    constexpr int kPages = 60;
    TempDir dir;
    const std::string path = (dir / "collected.db").string();
    MosquittoBroker broker;
    const MqttUrl url = Url("mqtt://127.0.0.1:" + std::to_string(broker.port()) + "/pelorand/#");
    std::vector<std::unique_ptr<Station>> stations;
    for (std::size_t s = 0; s < kStations.size(); ++s)
        stations.push_back(std::make_unique<Station>(broker.port(), s));
    for (int run = 0; run < 2; ++run) {
        PageArchive archive([](const std::string& reason) { ADD_FAILURE() << reason; },
                            MergingArchive());
        ASSERT_FALSE(archive.Open(path));
        MqttCollector collector(archive, [](const std::string&) {}, {.clientId = "collector-away"});
        collector.Start(url);
        ASSERT_TRUE(Eventually([&] { return collector.subscribed(); }, seconds(20)));
        const int from = run == 0 ? 0 : kPages / 2;
        const int to = run == 0 ? kPages / 2 : kPages;
        if (run == 0) {
            for (int i = from; i < to; ++i)
                for (auto& station : stations) station->Publish(i);
            ASSERT_TRUE(
                Eventually([&] { return collector.received() >= 3u * (to - from); }, seconds(30)));
        } else {
            ASSERT_TRUE(
                Eventually([&] { return collector.received() >= 3u * (to - from); }, seconds(30)))
                << collector.received();
        }
        collector.Stop();
        ASSERT_FALSE(archive.Close());
        if (run == 0) {
            // Published while no collector is connected: the broker holds them.
            for (int i = kPages / 2; i < kPages; ++i)
                for (auto& station : stations) station->Publish(i);
            ASSERT_TRUE(Eventually(
                [&] {
                    return std::all_of(stations.begin(), stations.end(),
                                       [](const auto& station) { return station->queued() == 0; });
                },
                seconds(30)));
        }
    }
    for (auto& station : stations) EXPECT_FALSE(station->Stop());
    ExpectEveryPageOnce(path, kPages);
}

// Messages on the stations' topics that are no pages (availability, a malformed record) are left
// aside and counted, and said once.
TEST(MqttCollector, LeavesWhatIsNoPageAndSaysSoOnce) {
    TempDir dir;
    const std::string path = (dir / "collected.db").string();
    MosquittoBroker broker;
    PageArchive archive([](const std::string& reason) { ADD_FAILURE() << reason; },
                        MergingArchive());
    ASSERT_FALSE(archive.Open(path));
    std::vector<std::string> said;
    std::mutex mutex;
    MqttCollector collector(archive,
                            [&](const std::string& reason) {
                                const std::lock_guard lock(mutex);
                                said.push_back(reason);
                            },
                            {.clientId = "collector-strange"});
    collector.Start(Url("mqtt://127.0.0.1:" + std::to_string(broker.port()) + "/pelorand/#"));
    ASSERT_TRUE(Eventually([&] { return collector.subscribed(); }, seconds(20)));
    mosquitto_lib_init();
    mosquitto* client = mosquitto_new(nullptr, true, nullptr);
    ASSERT_EQ(mosquitto_connect(client, "127.0.0.1", broker.port(), 30), MOSQ_ERR_SUCCESS);
    const struct {
        std::string topic, payload;
    } messages[] = {{"pelorand/pages/availability", "online"},
                    {"pelorand/pages", "{\"ric\":"},
                    {"pelorand/pages", "{\"ric\":5}"},
                    {"pelorand/pages", "[1]"}};
    for (const auto& message : messages) {
        mosquitto_publish(client, nullptr, message.topic.c_str(),
                          static_cast<int>(message.payload.size()), message.payload.data(), 1,
                          false);
    }
    for (int i = 0; i < 20; ++i) mosquitto_loop(client, 50, 1);
    mosquitto_disconnect(client);
    mosquitto_destroy(client);
    mosquitto_lib_cleanup();
    ASSERT_TRUE(Eventually([&] { return collector.ignored() == 4u; }, seconds(20)));
    collector.Stop();
    ASSERT_FALSE(archive.Close());
    EXPECT_EQ(collector.received(), 0u);
    EXPECT_TRUE(ReadAll(path).empty());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("left aside"), std::string::npos) << said[0];
}

}  // namespace
