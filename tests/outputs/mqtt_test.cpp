// The MQTT publisher against a real broker (mosquitto, started by the test on 127.0.0.1): every
// page arrives in order as its JSON record; a broker stopped and started again mid-run loses
// nothing; an unreachable broker is one report and never holds up the decoder; a full queue drops
// and counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "outputs/mqtt_publisher.h"
#include "tests/support/eventually.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/recorded_lines.h"

namespace {

using std::chrono::milliseconds;

MqttUrl Url(const std::string& text) {
    std::string error;
    const auto url = MqttUrl::Parse(text, error);
    if (!url) throw std::runtime_error(error);
    return *url;
}

void Publish(MqttPublisher& publisher, int from, int to) {
    for (int i = from; i < to; ++i) {
        const std::string text = "page " + std::to_string(i);
        PageRecord page;
        page.source = "test.flac";
        page.position = i * 0.5;
        page.ric = 1000 + i;
        page.type = "Alphanummeric";
        page.text = text;
        publisher.Accept(page);
    }
}

std::vector<std::string> Texts(const std::vector<std::string>& payloads) {
    std::vector<std::string> texts;
    for (const std::string& payload : payloads)
        texts.push_back(nlohmann::json::parse(payload)["text"]);
    return texts;
}

std::vector<std::string> Expected(int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back("page " + std::to_string(i));
    return texts;
}

// Every page of `expected` at least once (QoS 1 may deliver one twice across a broken link).
bool HasAll(const std::vector<std::string>& payloads, const std::vector<std::string>& expected) {
    const std::vector<std::string> texts = Texts(payloads);
    const std::set<std::string> seen(texts.begin(), texts.end());
    return std::all_of(expected.begin(), expected.end(),
                       [&](const std::string& text) { return seen.contains(text); });
}

TEST(MqttUrl, ParsesHostPortAndTopicWithDefaults) {
    const struct {
        const char* text;
        const char* host;
        int port;
        const char* topic;
    } good[] = {
        {"mqtt://broker", "broker", 1883, "pelorand/pages"},
        {"mqtt://broker/", "broker", 1883, "pelorand/pages"},
        {"mqtt://127.0.0.1:1884/station/7/pages", "127.0.0.1", 1884, "station/7/pages"},
        {"mqtt://host:65535/t", "host", 65535, "t"},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        const MqttUrl url = Url(c.text);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.topic, c.topic);
    }
    for (const char* bad : {"http://broker", "mqtt://", "mqtt://:1883/t", "mqtt://host:0",
                            "mqtt://host:x/t", "mqtt://host:70000", "mqtt://host/pages/#"}) {
        std::string error;
        EXPECT_FALSE(MqttUrl::Parse(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(MqttUrl, TakesIpv6AddressesInBrackets) {
    const struct {
        const char* text;
        const char* host;
        int port;
    } good[] = {
        {"mqtt://[::1]:1883/topic", "::1", 1883},
        {"mqtt://[::1]/topic", "::1", 1883},
        {"mqtt://[fe80::1%25eth0]:1884/topic", "fe80::1%25eth0", 1884},
        {"mqtt://[2001:db8::7]:65535", "2001:db8::7", 65535},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        const MqttUrl url = Url(c.text);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
    }
}

TEST(MqttUrl, RefusesWhatATopicCannotBeWithItsReason) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        std::string error;
    } bad[] = {
        {"mqtt://h/" + std::string(65536, 'a'),
         "the topic is longer than MQTT allows (65,535 bytes)"},
        {"mqtt://h/caf\xE9", "the topic is not valid UTF-8 text (MQTT topics are)"},
        {"mqtt://h/\xC0\xAF", "the topic is not valid UTF-8 text (MQTT topics are)"},  // overlong
        {"mqtt://h/\xED\xA0\x80", "the topic is not valid UTF-8 text (MQTT topics are)"},
        {"mqtt://h/\xF4\x90\x80\x80", "the topic is not valid UTF-8 text (MQTT topics are)"},
        {"mqtt://h/\xE2\x82", "the topic is not valid UTF-8 text (MQTT topics are)"},  // cut
        {"mqtt://h/a\0b"s, "the topic holds a NUL character, which MQTT topics cannot"},
        {"mqtt://h/a/+/b", "a topic to publish to has no wildcards: mqtt://h/a/+/b"},
        {"mqtt://[::1/t", "no closing ] after the IPv6 address in mqtt://[::1/t"},
        {"mqtt://[::1]x/t", "not a port number in mqtt://[::1]x/t"},
        {"mqtt://[::1]:0/t", "not a port number in mqtt://[::1]:0/t"},
        {"mqtt://[]:1883/t", "no host in mqtt://[]:1883/t"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string error;
        EXPECT_FALSE(MqttUrl::Parse(c.text, error));
        EXPECT_EQ(error, c.error);
    }
    // The longest topic and any well-formed UTF-8 are taken.
    for (const std::string& topic :
         {std::string(65535, 'a'), std::string("caf\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x93\x9F")}) {
        std::string error;
        const auto url = MqttUrl::Parse("mqtt://h/" + topic, error);
        ASSERT_TRUE(url) << error;
        EXPECT_EQ(url->topic, topic);
    }
}

TEST(MqttPublisher, EveryPageArrivesInOrderAsItsJsonRecord) {
    MosquittoBroker broker;
    MqttSubscriber subscriber(broker.port(), "pelorand/pages");
    RecordedLines reports;
    MqttPublisher publisher([&](const std::string& reason) { reports(reason); });
    publisher.Start(Url(broker.Url("")));
    Publish(publisher, 0, 500);
    EXPECT_FALSE(publisher.Stop(milliseconds(60000)));
    EXPECT_EQ(publisher.acknowledged(), 500u);
    const auto payloads = subscriber.WaitFor([](const auto& got) { return got.size() >= 500; });
    EXPECT_EQ(Texts(payloads), Expected(500));
    const auto first = nlohmann::json::parse(payloads.at(1));
    EXPECT_EQ(first["ric"], 1001);
    EXPECT_EQ(first["source"], "test.flac");
    EXPECT_EQ(first["position"], 0.5);
    EXPECT_TRUE(reports.Lines().empty());
}

TEST(MqttPublisher, BrokerStoppedAndStartedAgainMidRunLosesNothing) {
    MosquittoBroker broker;
    MqttSubscriber subscriber(broker.port(), "station/pages");
    RecordedLines reports;
    MqttPublisher publisher([&](const std::string& reason) { reports(reason); },
                            MqttSettings{.capacity = 10000,
                                         .inFlight = 20,
                                         .firstRetry = milliseconds(100),
                                         .lastRetry = milliseconds(400),
                                         .keepAliveSeconds = 30});
    publisher.Start(Url(broker.Url("station/pages")));
    Publish(publisher, 0, 100);
    subscriber.WaitFor([](const auto& got) { return HasAll(got, Expected(100)); });

    broker.Stop();
    Publish(publisher, 100, 300);  // decoding goes on while the broker is away
    EXPECT_EQ(publisher.dropped(), 0u);
    broker.Start();
    Publish(publisher, 300, 400);

    const auto payloads =
        subscriber.WaitFor([](const auto& got) { return HasAll(got, Expected(400)); });
    EXPECT_TRUE(HasAll(payloads, Expected(400)))
        << payloads.size() << " received, " << publisher.acknowledged() << " acknowledged";
    EXPECT_FALSE(publisher.Stop(milliseconds(60000)));
    EXPECT_GE(publisher.acknowledged(), 400u);
    const auto lines = reports.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("connection lost"), std::string::npos) << lines[0];
}

TEST(MqttPublisher, UnreachableBrokerIsOneReportAndStopDoesNotWait) {
    const int port = MosquittoBroker::FreePort();
    RecordedLines reports;
    MqttPublisher publisher([&](const std::string& reason) { reports(reason); },
                            MqttSettings{.capacity = 10,
                                         .inFlight = 5,
                                         .firstRetry = milliseconds(20),
                                         .lastRetry = milliseconds(40),
                                         .keepAliveSeconds = 30});
    const std::string url = "mqtt://127.0.0.1:" + std::to_string(port) + "/x";
    publisher.Start(Url(url));
    Publish(publisher, 0, 25);  // returns at once: 10 wait, 15 are dropped and counted
    EXPECT_EQ(publisher.dropped(), 15u);
    ASSERT_TRUE(Eventually([&] { return reports.Lines().size() >= 2; }));
    std::this_thread::sleep_for(milliseconds(200));  // several more failed attempts
    EXPECT_EQ(publisher.Stop(milliseconds(60000)),
              "10 pages not delivered, 15 dropped for a full queue");
    const auto lines = reports.Lines();
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(
        sorted[0],
        url + ": 10 pages wait for the broker already; further pages are dropped and counted");
    EXPECT_EQ(sorted[1], url + ": Connection refused; pages wait for the broker (up to 10)");
}

}  // namespace
