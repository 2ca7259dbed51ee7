#include "outputs/mqtt_url.h"

#include <charconv>
#include <cstdint>

namespace {

// The longest string MQTT carries: its length is a 16-bit field.
constexpr std::size_t kMaxTopicBytes = 65535;

// Well-formed UTF-8 as MQTT requires it: no overlong forms, no surrogates, nothing past U+10FFFF.
bool ValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[at]);
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07u;
        } else {
            return false;
        }
        if (text.size() - at < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<std::uint8_t>(text[at + i]);
            if ((next & 0xC0u) != 0x80u) return false;
            point = (point << 6) | (next & 0x3Fu);
        }
        const std::uint32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        at += length;
    }
    return true;
}

// Each '+' a level of its own, and '#' only as the whole last level.
bool ValidFilter(std::string_view filter) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = filter.find('/', start);
        const std::string_view level = filter.substr(start, slash - start);
        const bool last = slash == std::string_view::npos;
        if (level.find_first_of("+#") != std::string_view::npos && level != "+" &&
            !(level == "#" && last))
            return false;
        if (last) return true;
        start = slash + 1;
    }
}

std::optional<MqttUrl> ParseUrl(std::string_view text, std::string& error, bool subscription);

// The URL as messages may quote it: a password typed in it (USER:PASSWORD@) never appears.
std::string Redacted(std::string_view text) {
    const std::size_t scheme = text.find("://");
    if (scheme == std::string_view::npos) return std::string(text);
    const std::size_t start = scheme + 3;
    const std::size_t slash = text.find('/', start);
    const std::string_view authority = text.substr(start, slash - start);
    const std::size_t at = authority.rfind('@');
    const std::size_t colon = authority.substr(0, at).find(':');
    if (at == std::string_view::npos || colon == std::string_view::npos) return std::string(text);
    return std::string(text.substr(0, start + colon + 1)) + "***" +
           std::string(text.substr(start + at));
}

}  // namespace

std::optional<MqttUrl> MqttUrl::Parse(std::string_view text, std::string& error) {
    return ParseUrl(text, error, false);
}

std::optional<MqttUrl> MqttUrl::ParseSubscription(std::string_view text, std::string& error) {
    return ParseUrl(text, error, true);
}

namespace {

std::optional<MqttUrl> ParseUrl(std::string_view text, std::string& error, bool subscription) {
    constexpr std::string_view kScheme = "mqtt://";
    constexpr std::string_view kTlsScheme = "mqtts://";
    MqttUrl url;
    url.text = Redacted(text);
    url.tls = text.starts_with(kTlsScheme);
    if (!url.tls && !text.starts_with(kScheme)) {
        error = "not an mqtt:// URL, nor an mqtts:// one: " + url.text;
        return std::nullopt;
    }
    if (url.tls) url.port = MqttUrl::kDefaultTlsPort;
    std::string_view rest = text.substr(url.tls ? kTlsScheme.size() : kScheme.size());
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (subscription) url.topic = MqttUrl::kDefaultFilter;
    if (slash != std::string_view::npos && slash + 1 < rest.size())
        url.topic = std::string(rest.substr(slash + 1));
    if (const std::size_t at = authority.rfind('@'); subscription && at != std::string_view::npos) {
        url.user = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
        if (url.user.empty() || url.user.find(':') != std::string::npos) {
            error = "the user in " + url.text +
                    " is empty or holds a password, which is never taken on the command line";
            return std::nullopt;
        }
    }
    // An IPv6 address is written in brackets, its colons apart from the port's.
    std::string_view host = authority;
    std::string_view afterHost;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "no closing ] after the IPv6 address in " + url.text;
            return std::nullopt;
        }
        host = authority.substr(1, close - 1);
        afterHost = authority.substr(close + 1);
        if (!afterHost.empty() && !afterHost.starts_with(':')) {
            error = "not a port number in " + url.text;
            return std::nullopt;
        }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        afterHost = authority.substr(colon);
    }
    if (!afterHost.empty()) {
        const std::string_view port = afterHost.substr(1);
        const auto [end, failure] =
            std::from_chars(port.data(), port.data() + port.size(), url.port);
        if (failure != std::errc() || end != port.data() + port.size() || url.port < 1 ||
            url.port > 65535) {
            error = "not a port number in " + url.text;
            return std::nullopt;
        }
    }
    if (host.empty()) {
        error = "no host in " + url.text;
        return std::nullopt;
    }
    // The URL is not repeated below: it may be very long or not printable.
    if (url.topic.size() > kMaxTopicBytes) {
        error = "the topic is longer than MQTT allows (65,535 bytes)";
        return std::nullopt;
    }
    if (!ValidUtf8(url.topic)) {
        error = "the topic is not valid UTF-8 text (MQTT topics are)";
        return std::nullopt;
    }
    if (url.topic.find('\0') != std::string::npos) {
        error = "the topic holds a NUL character, which MQTT topics cannot";
        return std::nullopt;
    }
    if (!subscription && url.topic.find_first_of("+#") != std::string::npos) {
        error = "a topic to publish to has no wildcards: " + url.text;
        return std::nullopt;
    }
    if (subscription && !ValidFilter(url.topic)) {
        error = "'+' and '#' stand for whole levels of a topic, '#' only for the last: " + url.text;
        return std::nullopt;
    }
    url.host = std::string(host);
    return url;
}

}  // namespace
