#include "decoder/page_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include "decoder/page_format.h"

std::string IsoTimestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendByteEscape(std::string& out, unsigned char byte) {
    out += "\\u00";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

// Control characters and bytes outside ASCII as \u escapes, so the line is plain ASCII.
void AppendJsonByte(std::string& out, char c) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (byte < 0x20 || byte >= 0x7F) {
        // Bytes above ASCII are taken as Latin-1, which maps one to one onto \u00XX.
        AppendByteEscape(out, byte);
    } else {
        out += c;
    }
}

// The length of the UTF-8 sequence at the start of `text`, 0 when it is not one (overlong forms,
// surrogates and code points past U+10FFFF included).
std::size_t Utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t low = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        low = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    char32_t point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(i) & 0x3F);
    }
    if (point < low || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

bool IsUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = Utf8Length(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

}  // namespace

std::optional<std::string> PositionNumber(double position) {
    if (!std::isfinite(position) || position < 0.0) return std::nullopt;
    position += 0.0;  // -0 is 0
    constexpr double kFixedBelow = 1e15;
    char text[32];
    const auto [end, error] =
        position < kFixedBelow
            ? std::to_chars(text, text + sizeof text, position, std::chars_format::fixed, 3)
            : std::to_chars(text, text + sizeof text, position);
    if (error != std::errc()) return std::nullopt;
    return std::string(text, end);
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) AppendJsonByte(out, c);
    return out += '"';
}

std::string JsonUtf8String(std::string_view text) {
    if (!IsUtf8(text)) return JsonString(text);
    std::string out = "\"";
    while (!text.empty()) {
        const std::size_t length = Utf8Length(text);
        const bool c1Control = length == 2 && static_cast<unsigned char>(text[0]) == 0xC2 &&
                               static_cast<unsigned char>(text[1]) < 0xA0;
        if (length == 1) {
            AppendJsonByte(out, text[0]);
        } else if (c1Control) {
            // C1 controls (U+0080 to U+009F) as escapes too: some terminals act on them.
            AppendByteEscape(out, static_cast<unsigned char>(text[1]));
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out += '"';
}

std::string PageJson(const PageRecord& page, std::initializer_list<JsonField> extra) {
    std::string json = "{\"time\":" + JsonString(IsoTimestamp(page.received));
    json += ",\"baud\":" + std::to_string(page.bitRate);
    json += ",\"ric\":" + std::to_string(page.ric);
    json += ",\"function\":" + std::to_string(page.function);
    json += ",\"type\":" + JsonString(page.type);
    json += ",\"text\":" + JsonUtf8String(page.text);
    json += ",\"corrected_bits\":" + std::to_string(page.correctedBits);
    json += ",\"uncorrectable\":";
    json += page.damaged ? "true" : "false";
    if (page.protocol == Protocol::kFlex) {
        json += ",\"protocol\":\"flex\",\"mode\":" + JsonString(page.mode);
        json += ",\"capcode\":" + JsonString(CapcodeText(page.ric));
        json += ",\"cycle\":" + std::to_string(page.cycle);
        json += ",\"frame\":" + std::to_string(page.frame);
        if (page.group != 0) json += ",\"group\":" + JsonString(CapcodeText(page.group));
        if (page.incomplete) json += ",\"incomplete\":true";
    }
    if (page.frequencyHz > 0) json += ",\"frequency\":" + std::to_string(page.frequencyHz);
    if (!page.source.empty()) json += ",\"source\":" + JsonUtf8String(page.source);
    // to_chars, unlike printf, ignores the locale: JSON wants a point whatever the user's mark.
    if (const auto position = PositionNumber(page.position)) json += ",\"position\":" + *position;
    if (!page.alias.empty()) json += ",\"alias\":" + JsonUtf8String(page.alias);
    if (!page.charset.empty()) json += ",\"charset\":" + JsonString(page.charset);
    if (!page.alerts.empty()) {
        json += ",\"alert\":[";
        for (std::size_t i = 0; i < page.alerts.size(); ++i) {
            if (i > 0) json += ',';
            json += JsonUtf8String(page.alerts[i]);
        }
        json += ']';
    }
    if (!page.station.empty()) json += ",\"station\":" + JsonUtf8String(page.station);
    if (page.stations.find(',') != std::string_view::npos) {
        json += ",\"stations\":[";
        std::string_view rest = page.stations;
        for (bool first = true; !rest.empty(); first = false) {
            const std::size_t comma = std::min(rest.find(','), rest.size());
            if (!first) json += ',';
            json += JsonUtf8String(rest.substr(0, comma));
            rest.remove_prefix(std::min(comma + 1, rest.size()));
        }
        json += ']';
    }
    for (const JsonField& field : extra) {
        json += ',' + JsonString(field.name) + ':' + field.value;
    }
    return json += '}';
}

std::string RepeatJson(const PageRecord& copy, const PageRepeat& repeat) {
    std::string channels = "[";
    for (const std::int64_t hz : repeat.channelsHz) {
        if (channels.size() > 1) channels += ',';
        channels += std::to_string(hz);
    }
    channels += ']';
    return PageJson(copy, {{"repeat", std::to_string(repeat.count)}, {"channels", channels}});
}
