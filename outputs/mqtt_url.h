// mqtt://HOST[:PORT][/TOPIC] or mqtts://...: where the pages are published, in the clear or over
// TLS. Port 1883 (8883 for mqtts) and topic pelorand/pages when left out; an IPv6 HOST in brackets
// (mqtt://[::1]:1883/pages). The topic is valid UTF-8 without NUL or wildcards, at most 65,535
// bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct MqttUrl {
    static constexpr int kDefaultPort = 1883;
    static constexpr int kDefaultTlsPort = 8883;
    static constexpr const char* kDefaultTopic = "pelorand/pages";

    std::string host;  // an IPv6 address without its brackets
    int port = kDefaultPort;
    std::string topic = kDefaultTopic;
    std::string text;  // as the user wrote it, for messages
    bool tls = false;  // mqtts://

    // nullopt, with the reason in `error`, when the text is not such a URL.
    static std::optional<MqttUrl> Parse(std::string_view text, std::string& error);
    // What a collector subscribes to: mqtt[s]://[USER@]HOST[:PORT][/FILTER], the filter with the
    // wildcards of MQTT ('+' a whole level, '#' the whole last one); pelorand/# when left out.
    static std::optional<MqttUrl> ParseSubscription(std::string_view text, std::string& error);

    static constexpr const char* kDefaultFilter = "pelorand/#";
    std::string user;  // subscriptions only; empty when none is given
};
