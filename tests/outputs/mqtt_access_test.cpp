// The publisher as deployed, against a real broker the test starts on 127.0.0.1 with a password
// file and a certificate the test makes: TLS with the CA given, the login, a client certificate,
// a retained availability topic with a last will, Home Assistant discovery; and what a wrong
// password, a wrong CA or a broker restart do.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "outputs/mqtt_discovery.h"
#include "outputs/mqtt_publisher.h"
#include "tests/support/eventually.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/recorded_lines.h"
#include "tests/support/secure_broker.h"
#include "tests/support/test_certificates.h"

namespace {

using std::chrono::milliseconds;

constexpr const char* kUser = SecureBroker::kUser;
constexpr const char* kPassword = SecureBroker::kPassword;

MqttUrl Url(const std::string& text) {
    std::string error;
    const auto url = MqttUrl::Parse(text, error);
    if (!url) throw std::runtime_error(error);
    return *url;
}

AliasEntry Alias(const std::string& name, bool announce) {
    AliasEntry entry;
    entry.name = name;
    entry.announce = announce;
    return entry;
}

MqttSettings QuickSettings() {
    return MqttSettings{.capacity = 10000,
                        .inFlight = 20,
                        .firstRetry = milliseconds(100),
                        .lastRetry = milliseconds(400),
                        .keepAliveSeconds = 30};
}

void Publish(MqttPublisher& publisher, int from, int to, std::int32_t ric = 1000) {
    for (int i = from; i < to; ++i) {
        const std::string text = "page " + std::to_string(i);
        PageRecord page;
        page.ric = ric;
        page.type = "Alphanummeric";
        page.text = text;
        publisher.Accept(page);
    }
}

std::set<std::string> Texts(const std::vector<ReceivedMessage>& messages,
                            const std::string& topic) {
    std::set<std::string> texts;
    for (const ReceivedMessage& message : messages) {
        if (message.topic == topic) texts.insert(nlohmann::json::parse(message.payload)["text"]);
    }
    return texts;
}

std::string Last(const std::vector<ReceivedMessage>& messages, const std::string& topic) {
    std::string last;
    for (const ReceivedMessage& message : messages)
        if (message.topic == topic) last = message.payload;
    return last;
}

// What the publisher needs to reach the secure broker.
MqttAccess Access(const SecureBroker& secure) {
    MqttAccess access;
    access.caFile = secure.certificates.ca();
    access.user = kUser;
    access.password = kPassword;
    return access;
}

TEST(MqttUrl, MqttsMeansTlsOnPort8883UnlessGiven) {
    const struct {
        const char* text;
        bool tls;
        int port;
    } cases[] = {
        {"mqtt://broker/t", false, 1883},
        {"mqtts://broker/t", true, 8883},
        {"mqtts://broker:8884/t", true, 8884},
        {"mqtts://[::1]/t", true, 8883},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const MqttUrl url = Url(c.text);
        EXPECT_EQ(url.tls, c.tls);
        EXPECT_EQ(url.port, c.port);
    }
    std::string error;
    EXPECT_FALSE(MqttUrl::Parse("mqttx://broker/t", error));
    EXPECT_EQ(error, "not an mqtt:// URL, nor an mqtts:// one: mqttx://broker/t");
}

TEST(MqttPassword, IsTheFilesFirstLineAndNeverPartOfAReason) {
    TempDir dir;
    const struct {
        std::string content;
        std::optional<std::string> password;
    } cases[] = {
        {"s3cret\n", "s3cret"},
        {"s3cret\r\n", "s3cret"},
        {"s3cret", "s3cret"},
        {"with spaces and \"quotes\"\nsecond line", "with spaces and \"quotes\""},
        {"\nlater", std::nullopt},
        {"", std::nullopt},
        {std::string(5000, 'p'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 30));
        const std::string path = (dir / "password").string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        std::string error;
        EXPECT_EQ(ReadMqttPassword(path, error), c.password);
        if (c.password) continue;
        EXPECT_EQ(error, "the MQTT password file " + path + " holds no password on its first line");
    }
    std::string error;
    EXPECT_FALSE(ReadMqttPassword((dir / "missing").string(), error));
    EXPECT_EQ(error, "cannot read the MQTT password file " + (dir / "missing").string() +
                         ": No such file or directory");
}

TEST(MqttDiscovery, AnnouncesTheStreamAndEachMarkedAliasAsHomeAssistantExpects) {
    AliasBook aliases;
    aliases.Set(1234567, Alias("Fire brigade \xC3\x9C"
                               "berlingen",
                               true));
    aliases.Set(200, Alias("Not announced", false));
    aliases.Set(42, Alias("", true));
    const auto messages = DiscoveryMessages("homeassistant", "station/7 pages", aliases);
    ASSERT_EQ(messages.size(), 3u);
    const struct {
        const char* topic;
        const char* name;
        const char* uniqueId;
        const char* stateTopic;
    } expected[] = {
        {"homeassistant/event/station_7_pages/pages/config", "Pages", "station_7_pages_pages",
         "station/7 pages"},
        {"homeassistant/event/station_7_pages/ric_42/config", "RIC 42", "station_7_pages_ric_42",
         "station/7 pages/ric/42"},
        {"homeassistant/event/station_7_pages/ric_1234567/config",
         "Fire brigade \xC3\x9C"
         "berlingen",
         "station_7_pages_ric_1234567", "station/7 pages/ric/1234567"},
    };
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(messages[i].topic);
        EXPECT_EQ(messages[i].topic, expected[i].topic);
        const auto config = nlohmann::json::parse(messages[i].payload);
        EXPECT_EQ(config["name"], expected[i].name);
        EXPECT_EQ(config["unique_id"], expected[i].uniqueId);
        EXPECT_EQ(config["state_topic"], expected[i].stateTopic);
        EXPECT_EQ(config["event_types"], nlohmann::json::array({"page", "repeat"}));
        EXPECT_EQ(config["availability"],
                  nlohmann::json::parse(R"([{"topic":"station/7 pages/availability",
                      "payload_available":"online","payload_not_available":"offline"}])"));
        EXPECT_EQ(config["device"]["identifiers"], nlohmann::json::array({"station_7_pages"}));
        // The event's JSON is made of the page record with the type Home Assistant wants.
        const std::string value = config["value_template"];
        EXPECT_TRUE(value.starts_with(
            "{\"event_type\":\"{{ 'repeat' if value_json.repeat is defined else 'page' }}\","))
            << value;
    }
    EXPECT_TRUE(DiscoveryMessages("", "pelorand/pages", aliases).empty());
}

TEST(MqttPublisher, TlsAndALoginDeliverPagesAnnounceAndSayOnlineThenOffline) {
    SecureBroker secure;
    const int port = secure.broker.port();
    MqttSubscriber pages(port, "pelorand/pages/#", secure.Login());
    MqttSubscriber discovery(port, "ha/#", secure.Login());
    RecordedLines reports;
    MqttPublisher publisher([&](const std::string& reason) { reports(reason); }, QuickSettings());
    MqttAccess access = Access(secure);
    access.discoveryPrefix = "ha";
    access.aliases.Set(4711, Alias("Duty officer", true));
    access.aliases.Set(1000, Alias("Everyone else", false));
    publisher.Start(Url(secure.broker.Url("mqtts", "pelorand/pages")), access);
    Publish(publisher, 0, 3, 1000);
    Publish(publisher, 3, 5, 4711);

    const auto got = pages.WaitForMessages([](const auto& messages) {
        return Texts(messages, "pelorand/pages").size() == 5 &&
               Texts(messages, "pelorand/pages/ric/4711").size() == 2;
    });
    EXPECT_EQ(Texts(got, "pelorand/pages").size(), 5u);
    EXPECT_EQ(Texts(got, "pelorand/pages/ric/4711"), (std::set<std::string>{"page 3", "page 4"}));
    EXPECT_EQ(Last(got, "pelorand/pages/availability"), "online");

    const auto configs =
        discovery.WaitForMessages([](const auto& messages) { return messages.size() >= 2; });
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0].topic, "ha/event/pelorand_pages/pages/config");
    EXPECT_EQ(configs[1].topic, "ha/event/pelorand_pages/ric_4711/config");
    EXPECT_EQ(nlohmann::json::parse(configs[1].payload)["name"], "Duty officer");

    EXPECT_FALSE(publisher.Stop(milliseconds(60000)));
    EXPECT_FALSE(publisher.refused());
    EXPECT_TRUE(reports.Lines().empty());
    // A subscriber that comes later learns the last word at once: retained.
    MqttSubscriber later(port, "pelorand/pages/availability", secure.Login());
    const auto status =
        later.WaitForMessages([](const auto& messages) { return !messages.empty(); });
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].payload, "offline");
    EXPECT_TRUE(status[0].retained);
    MqttSubscriber laterDiscovery(port, "ha/#", secure.Login());
    const auto kept =
        laterDiscovery.WaitForMessages([](const auto& messages) { return messages.size() >= 2; });
    ASSERT_EQ(kept.size(), 2u);
    for (const ReceivedMessage& message : kept) {
        EXPECT_TRUE(message.retained) << message.topic;
        EXPECT_EQ(message.payload, Last(configs, message.topic));
    }
}

TEST(MqttPublisher, WrongPasswordOrCaIsRefusedInASentenceWithoutThePassword) {
    SecureBroker secure;
    const std::string url = secure.broker.Url("mqtts", "pelorand/pages");
    const struct {
        const char* what;
        std::string caFile;
        std::string password;
        std::string report;
    } cases[] = {
        {"wrong password", secure.certificates.ca(), "not-the-password",
         url + ": the broker refused the user name or password"},
        {"wrong CA", secure.certificates.otherCa(), kPassword,
         url + ": the TLS handshake failed: certificate verify failed; pages wait for the broker "
               "(up to 10000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedLines reports;
        MqttPublisher publisher([&](const std::string& reason) { reports(reason); },
                                QuickSettings());
        MqttAccess access = Access(secure);
        access.caFile = c.caFile;
        access.password = c.password;
        publisher.Start(Url(url), access);
        Publish(publisher, 0, 2);
        ASSERT_TRUE(Eventually([&] { return publisher.refused(); }));
        EXPECT_EQ(publisher.Stop(milliseconds(60000)), "2 pages not delivered");
        const auto lines = reports.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.report);
        EXPECT_EQ(lines[0].find(c.password), std::string::npos);
        EXPECT_EQ(publisher.acknowledged(), 0u);
    }
}

TEST(MqttPublisher, ClientCertificateGetsIntoABrokerThatAsksForOne) {
    TestCertificates certificates;
    BrokerSecurity security;
    security.caFile = certificates.ca();
    security.certFile = certificates.serverCert();
    security.keyFile = certificates.serverKey();
    security.requireCertificate = true;
    MosquittoBroker broker(security);
    SubscriberLogin login;
    login.caFile = certificates.ca();
    login.certFile = certificates.clientCert();
    login.keyFile = certificates.clientKey();
    MqttSubscriber subscriber(broker.port(), "pelorand/pages", login);
    for (const bool withCertificate : {true, false}) {
        SCOPED_TRACE(withCertificate);
        RecordedLines reports;
        MqttPublisher publisher([&](const std::string& reason) { reports(reason); },
                                QuickSettings());
        MqttAccess access;
        access.caFile = certificates.ca();
        if (withCertificate) {
            access.certFile = certificates.clientCert();
            access.keyFile = certificates.clientKey();
        }
        publisher.Start(Url(broker.Url("mqtts", "pelorand/pages")), access);
        Publish(publisher, withCertificate ? 0 : 10, withCertificate ? 3 : 13);
        if (withCertificate) {
            EXPECT_FALSE(publisher.Stop(milliseconds(60000)));
            EXPECT_EQ(publisher.acknowledged(), 3u);
            EXPECT_TRUE(reports.Lines().empty());
        } else {
            ASSERT_TRUE(Eventually([&] { return !reports.Lines().empty(); }));
            EXPECT_EQ(publisher.Stop(milliseconds(60000)), "3 pages not delivered");
            EXPECT_EQ(publisher.acknowledged(), 0u);
        }
    }
    const auto payloads = subscriber.WaitFor([](const auto& got) { return got.size() >= 3; });
    EXPECT_EQ(payloads.size(), 3u);
}

TEST(MqttPublisher, SecureBrokerRestartedMidRunLosesNothingAndHearsOnlineAgain) {
    SecureBroker secure;
    const int port = secure.broker.port();
    MqttSubscriber subscriber(port, "pelorand/pages/#", secure.Login());
    RecordedLines reports;
    MqttPublisher publisher([&](const std::string& reason) { reports(reason); }, QuickSettings());
    publisher.Start(Url(secure.broker.Url("mqtts", "pelorand/pages")), Access(secure));
    Publish(publisher, 0, 50);
    subscriber.WaitForMessages(
        [](const auto& got) { return Texts(got, "pelorand/pages").size() == 50; });

    secure.broker.Stop();
    Publish(publisher, 50, 150);  // decoding goes on while the broker is away
    EXPECT_EQ(publisher.dropped(), 0u);
    secure.broker.Start();
    Publish(publisher, 150, 200);

    const auto got = subscriber.WaitForMessages(
        [](const auto& messages) { return Texts(messages, "pelorand/pages").size() == 200; });
    EXPECT_EQ(Texts(got, "pelorand/pages").size(), 200u);
    EXPECT_FALSE(publisher.Stop(milliseconds(60000)));
    EXPECT_GE(publisher.acknowledged(), 200u);
    // "online" for each connection (and again, retained, to the subscriber back in after the
    // restart), then the last word.
    std::vector<std::string> availability;
    for (const ReceivedMessage& message : subscriber.WaitForMessages([](const auto& messages) {
             return Last(messages, "pelorand/pages/availability") == "offline";
         })) {
        if (message.topic == "pelorand/pages/availability") availability.push_back(message.payload);
    }
    ASSERT_GE(availability.size(), 3u);
    EXPECT_EQ(availability.back(), "offline");
    EXPECT_GE(std::count(availability.begin(), availability.end(), "online"), 2);
    EXPECT_FALSE(publisher.refused());
}

}  // namespace
