// pelorand-cli --mqtt, run as a user runs it, against a real broker that the test starts on
// 127.0.0.1: the run's JSON records arrive, the same ones the archive keeps; a broker that cannot
// be reached costs the run nothing but a line on stderr.
#include <gtest/gtest.h>

#include "tests/cli/cli_runner.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"

namespace {

const std::string kTestWav = PELORAND_SOURCE_DIR "/test.wav";

TEST(MqttCli, EveryPageArrivesAsTheRunsJsonRecord) {
    TempDir work;
    MosquittoBroker broker;
    MqttSubscriber subscriber(broker.port(), "pelorand/pages");
    const CliResult run = RunCli(
        {"--json", "--archive", "pages.db", "--mqtt", broker.Url(""), kTestWav}, work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> records = SplitLines(run.out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(subscriber.WaitFor([](const auto& got) { return got.size() >= 3; }), records);
    EXPECT_EQ(RunCli({"--archive", "pages.db", "--list", "--json"}, work.path()).out, run.out);
}

TEST(MqttCli, UnreachableBrokerIsReportedAndTheRunGoesOn) {
    TempDir work;
    const CliResult plain = RunCli({kTestWav}, work.path());
    const std::string log = ReadWholeFile(work / "pelorand.log");
    const std::string url =
        "mqtt://127.0.0.1:" + std::to_string(MosquittoBroker::FreePort()) + "/pages";
    const CliResult run = RunCli({"--mqtt", url, kTestWav}, work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(WithoutReceptionLines(run.out), WithoutReceptionLines(plain.out));
    EXPECT_EQ(ReadWholeFile(work / "pelorand.log"), log);
    EXPECT_EQ(run.err, "pelorand-cli: " + url +
                           ": Connection refused; pages wait for the broker (up to 10000)\n"
                           "pelorand-cli: " +
                           url + ": 3 pages not delivered\n");
}

TEST(MqttCli, BadUrlIsWrongUsage) {
    TempDir work;
    for (const char* url : {"http://host/t", "mqtt://host:0/t", "mqtt:///t"}) {
        const CliResult run = RunCli({"--mqtt", url, kTestWav}, work.path());
        EXPECT_EQ(run.status, 2) << url;
        EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
