// pelorand-cli --mqtt, run as a user runs it, against a real broker that the test starts on
// 127.0.0.1: the run's JSON records arrive, the same ones the archive keeps; a broker that cannot
// be reached costs the run nothing but a line on stderr. As deployed: TLS and a login, the
// password from a file or the environment, a refused login or CA that fails the run in a sentence
// without the password, and the broker's last will when the program dies.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "tests/cli/cli_process.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/secure_broker.h"
#include "tests/support/test_certificates.h"

namespace {

const std::string kTestWav = PELORAND_SOURCE_DIR "/test.wav";
constexpr const char* kUser = SecureBroker::kUser;
constexpr const char* kPassword = SecureBroker::kPassword;

std::string Url(const SecureBroker& secure) {
    return secure.broker.Url("mqtts", "pelorand/pages");
}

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

TEST(MqttCli, TlsAndALoginWithThePasswordFromAFileOrTheEnvironment) {
    TempDir work;
    SecureBroker secure;
    MqttSubscriber subscriber(secure.broker.port(), "pelorand/pages", secure.Login());
    std::ofstream(work / "password") << kPassword << "\n";
    const std::vector<std::string> common = {
        "--json",      "--no-log", "--mqtt", Url(secure), "--mqtt-cafile", secure.certificates.ca(),
        "--mqtt-user", kUser};
    std::vector<std::string> fromFile = common;
    fromFile.insert(fromFile.end(), {"--mqtt-password-file", "password", kTestWav});
    const CliResult run = RunCli(fromFile, work.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(SplitLines(run.out).size(), 3u);

    std::vector<std::string> fromEnvironment = common;
    fromEnvironment.push_back(kTestWav);
    CliProcess process(fromEnvironment, work.path(),
                       {.environment = {{"PELORAND_MQTT_PASSWORD", kPassword}}});
    EXPECT_EQ(process.Wait(), 0) << process.Err();
    EXPECT_EQ(process.Err(), "");
    const auto payloads = subscriber.WaitFor([](const auto& got) { return got.size() >= 6; });
    ASSERT_EQ(payloads.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(payloads.begin(), payloads.begin() + 3),
              SplitLines(run.out));
}

TEST(MqttCli, WrongPasswordOrCaFailsTheRunInASentenceWithoutThePassword) {
    TempDir work;
    SecureBroker secure;
    const std::string wrong = "wrong horse 43";
    std::ofstream(work / "wrong") << wrong;
    std::ofstream(work / "right") << kPassword;
    const struct {
        const char* what;
        std::string caFile;
        const char* passwordFile;
        std::string problem;
    } cases[] = {
        {"wrong password", secure.certificates.ca(), "wrong",
         ": the broker refused the user name or password\n"},
        {"wrong CA", secure.certificates.otherCa(), "right",
         ": the TLS handshake failed: certificate verify failed; pages wait for the broker (up to "
         "10000)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult run =
            RunCli({"--no-log", "--mqtt", Url(secure), "--mqtt-cafile", c.caFile, "--mqtt-user",
                    kUser, "--mqtt-password-file", c.passwordFile, kTestWav},
                   work.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "pelorand-cli: " + Url(secure) + c.problem +
                               "pelorand-cli: " + Url(secure) + ": 3 pages not delivered\n");
        for (const std::string& password : {wrong, std::string(kPassword)}) {
            EXPECT_EQ(run.err.find(password), std::string::npos);
            EXPECT_EQ(run.out.find(password), std::string::npos);
        }
    }
}

TEST(MqttCli, TheBrokersLastWillSaysOfflineWhenTheProgramDies) {
    TempDir work;
    MosquittoBroker broker;
    MqttSubscriber subscriber(broker.port(), "pelorand/pages/availability");
    CliProcess process({"--no-log", "--mqtt", broker.Url(""), "-"}, work.path(),
                       {.stdinPipe = true});
    ASSERT_TRUE(process.Started());
    const auto online = subscriber.WaitFor([](const auto& got) { return !got.empty(); });
    ASSERT_EQ(online, std::vector<std::string>{"online"});
    process.Signal(SIGKILL);
    EXPECT_EQ(process.Wait(), 128 + SIGKILL);
    const auto offline = subscriber.WaitFor([](const auto& got) { return got.size() >= 2; });
    EXPECT_EQ(offline, (std::vector<std::string>{"online", "offline"}));
}

TEST(MqttCli, LoginAndTlsOptionsThatCannotWorkAreWrongUsage) {
    TempDir work;
    std::ofstream(work / "empty");
    const std::string plain = "mqtt://127.0.0.1:1/pages";
    const std::string tls = "mqtts://127.0.0.1:1/pages";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--mqtt", plain, "--mqtt-user", "u", "--mqtt-password", "hunter2"},
         "a password is never taken on the command line"},
        {{"--mqtt", plain, "--mqtt-password=hunter2"},
         "use --mqtt-password-file PATH or the "
         "environment variable PELORAND_MQTT_PASSWORD"},
        {{"--mqtt", plain, "--mqtt-cafile", "empty"}, "need an mqtts:// URL"},
        {{"--mqtt", tls, "--mqtt-user", "u", "--mqtt-password-file", "missing"},
         "cannot read the MQTT password file missing: No such file or directory"},
        {{"--mqtt", tls, "--mqtt-user", "u", "--mqtt-password-file", "empty"},
         "the MQTT password file empty holds no password on its first line"},
        {{"--mqtt", tls, "--mqtt-password-file", "empty"}, "--mqtt-user"},
        {{"--mqtt", tls, "--mqtt-cert", "empty"}, "--mqtt-key"},
        {{"--mqtt", tls, "--mqtt-discovery-prefix", "ha/#"}, "no wildcards"},
        {{"--mqtt-user", "u"}, "--mqtt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = c.args;
        args.push_back(kTestWav);
        const CliResult run = RunCli(args, work.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.find("hunter2"), std::string::npos);
    }
}

}  // namespace
