// mqtt://HOST[:PORT][/TOPIC]: where the pages are published. Port 1883 and topic pelorand/pages
// when left out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct MqttUrl {
    static constexpr int kDefaultPort = 1883;
    static constexpr const char* kDefaultTopic = "pelorand/pages";

    std::string host;
    int port = kDefaultPort;
    std::string topic = kDefaultTopic;
    std::string text;  // as the user wrote it, for messages

    // nullopt, with the reason in `error`, when the text is not such a URL.
    static std::optional<MqttUrl> Parse(std::string_view text, std::string& error);
};
