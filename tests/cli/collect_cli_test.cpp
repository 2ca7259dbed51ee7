// pelorand-cli --station and --collect, run as a user runs them, against a real broker the test
// starts on 127.0.0.1: two stations decode the same recording and publish; the collector keeps
// one row per page listing both, which --list and the collector's own web view find by station.
// Wrong usage is refused.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/station_name.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/eventually.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"

namespace {

const std::string kTestWav = PELORAND_SOURCE_DIR "/test.wav";

using std::chrono::seconds;

// GET `target` from the web view on 127.0.0.1:`port`: the whole answer, headers included; every
// read bounded.
std::string HttpGet(int port, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval patience{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request =
            "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char chunk[4096];
            ssize_t got = 0;
            while ((got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
                answer.append(chunk, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return answer;
}

// Publishes a page record of station "probe" until the collector has archived it: then the
// collector's subscription is in place, and nothing published later is missed.
bool WaitForCollector(const MosquittoBroker& broker, const std::filesystem::path& work) {
    mosquitto_lib_init();
    mosquitto* client = mosquitto_new(nullptr, true, nullptr);
    bool seen = false;
    if (mosquitto_connect(client, "127.0.0.1", broker.port(), 30) == MOSQ_ERR_SUCCESS) {
        const std::string probe =
            "{\"time\":\"2026-12-15T22:30:05Z\",\"baud\":512,\"ric\":1,\"function\":0,"
            "\"type\":\"Tone only\",\"text\":\"\",\"corrected_bits\":0,\"uncorrectable\":false,"
            "\"station\":\"probe\"}";
        seen = Eventually(
            [&] {
                mosquitto_publish(client, nullptr, "pelorand/probe", static_cast<int>(probe.size()),
                                  probe.data(), 1, false);
                for (int i = 0; i < 5; ++i) mosquitto_loop(client, 20, 1);
                return !RunCli({"--archive", "all.db", "--list", "--station", "probe"}, work)
                            .out.empty();
            },
            seconds(30));
        mosquitto_disconnect(client);
    }
    mosquitto_destroy(client);
    mosquitto_lib_cleanup();
    return seen;
}

TEST(CollectCli, TwoStationsOneRecordingOneRowPerPageListingBoth) {
    TempDir work;
    MosquittoBroker broker;
    const int webPort = MosquittoBroker::FreePort();
    CliProcess collector({"--collect", broker.Url("pelorand/#"), "--archive", "all.db", "--serve",
                          "127.0.0.1:" + std::to_string(webPort)},
                         work.path(), {});
    ASSERT_TRUE(collector.Started());
    ASSERT_TRUE(WaitForCollector(broker, work.path()));
    for (const char* station : {"north", "south"}) {
        const CliResult run = RunCli(
            {"--no-log", "--mqtt", broker.Url("pelorand/pages"), "--station", station, kTestWav},
            work.path());
        EXPECT_EQ(run.status, 0) << run.err;
    }
    const auto listed = [&](const char* station) {
        return SplitLines(
            RunCli({"--archive", "all.db", "--list", "--json", "--station", station}, work.path())
                .out);
    };
    EXPECT_TRUE(Eventually(
        [&] {
            const auto south = listed("south");
            return south.size() == 3 && south[0].find("north") != std::string::npos;
        },
        seconds(30)));
    // The collector's web view serves the same rows.
    const std::string answer = HttpGet(webPort, "/api/pages?station=south");
    ASSERT_NE(answer.find("\r\n\r\n"), std::string::npos) << answer;
    const auto body = nlohmann::json::parse(answer.substr(answer.find("\r\n\r\n") + 4));
    ASSERT_EQ(body["pages"].size(), 4u - 1u) << body.dump();
    for (const auto& page : body["pages"]) EXPECT_EQ(page["stations"].size(), 2u);
    EXPECT_EQ(collector.StopWith(SIGTERM), 0);
    EXPECT_EQ(collector.Err(), "");
    const std::vector<std::string> north = listed("north");
    ASSERT_EQ(north.size(), 3u);
    EXPECT_EQ(listed("south"), north);
    for (const std::string& line : north) {
        const auto record = nlohmann::json::parse(line);
        std::vector<std::string> stations = record["stations"];
        std::sort(stations.begin(), stations.end());
        EXPECT_EQ(stations, (std::vector<std::string>{"north", "south"}));
        EXPECT_EQ(record["source"], kTestWav);
    }
    // With the probe's row, the archive holds four rows in all.
    EXPECT_EQ(
        SplitLines(RunCli({"--archive", "all.db", "--list", "--json"}, work.path()).out).size(),
        4u);
}

TEST(CollectCli, StationNameInTheRecordAndTheTopic) {
    TempDir work;
    const CliResult plain = RunCli({"--no-log", "--json", kTestWav}, work.path());
    ASSERT_EQ(plain.status, 0);
    for (const std::string& line : SplitLines(plain.out))
        EXPECT_EQ(nlohmann::json::parse(line)["station"], DefaultStationName());

    MosquittoBroker broker;
    MqttSubscriber subscriber(broker.port(), "pelorand/pages/north");
    const CliResult run = RunCli({"--no-log", "--json", "--station", "north", "--mqtt",
                                  broker.Url("pelorand/pages"), kTestWav},
                                 work.path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> records = SplitLines(run.out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(records[0])["station"], "north");
    EXPECT_EQ(subscriber.WaitFor([](const auto& got) { return got.size() >= 3; }), records);
}

TEST(CollectCli, WrongUsageIsRefusedInASentence) {
    TempDir work;
    const std::vector<std::vector<std::string>> cases = {
        {"--collect", "mqtt://127.0.0.1/#"},
        {"--collect", "mqtt://127.0.0.1/#", "--archive", "a.db", kTestWav},
        {"--collect", "mqtt://user:secret@127.0.0.1/#", "--archive", "a.db"},
        {"--collect", "mqtt://127.0.0.1/pel#", "--archive", "a.db"},
        {"--collect", "mqtt://127.0.0.1/#", "--archive", "a.db", "--list"},
        {"--station", "north,south", kTestWav},
        {"--station", "", kTestWav},
        {"--station", "a/b", kTestWav},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[1]);
        const CliResult run = RunCli(args, work.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.err.find("secret"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
