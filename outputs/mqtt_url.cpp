#include "outputs/mqtt_url.h"

#include <charconv>

std::optional<MqttUrl> MqttUrl::Parse(std::string_view text, std::string& error) {
    constexpr std::string_view kScheme = "mqtt://";
    MqttUrl url;
    url.text = std::string(text);
    if (!text.starts_with(kScheme)) {
        error = "not an mqtt:// URL: " + url.text;
        return std::nullopt;
    }
    std::string_view rest = text.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos && slash + 1 < rest.size())
        url.topic = std::string(rest.substr(slash + 1));
    if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        const auto [end, failure] =
            std::from_chars(port.data(), port.data() + port.size(), url.port);
        if (failure != std::errc() || end != port.data() + port.size() || url.port < 1 ||
            url.port > 65535) {
            error = "not a port number in " + url.text;
            return std::nullopt;
        }
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) {
        error = "no host in " + url.text;
        return std::nullopt;
    }
    if (url.topic.find_first_of("+#") != std::string::npos) {
        error = "a topic to publish to has no wildcards: " + url.text;
        return std::nullopt;
    }
    url.host = std::string(authority);
    return url;
}
