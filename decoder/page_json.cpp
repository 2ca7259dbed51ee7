#include "decoder/page_json.h"

#include <charconv>
#include <ctime>

std::string IsoTimestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

std::string JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte >= 0x7F) {
            // Bytes above ASCII are taken as Latin-1, which maps one to one onto \u00XX.
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out += '"';
}

std::string PageJson(const PageRecord& page, std::initializer_list<JsonField> extra) {
    std::string json = "{\"time\":" + JsonString(IsoTimestamp(page.received));
    json += ",\"baud\":" + std::to_string(page.bitRate);
    json += ",\"ric\":" + std::to_string(page.ric);
    json += ",\"function\":" + std::to_string(page.function);
    json += ",\"type\":" + JsonString(page.type);
    json += ",\"text\":" + JsonString(page.text);
    json += ",\"corrected_bits\":" + std::to_string(page.correctedBits);
    json += ",\"uncorrectable\":";
    json += page.damaged ? "true" : "false";
    if (!page.source.empty()) json += ",\"source\":" + JsonString(page.source);
    if (page.position >= 0.0) {
        // to_chars, unlike printf, ignores the locale: JSON wants a point whatever the user's mark.
        char text[64];
        const auto end =
            std::to_chars(text, text + sizeof text, page.position, std::chars_format::fixed, 3).ptr;
        json += ",\"position\":" + std::string(text, end);
    }
    for (const JsonField& field : extra) {
        json += ',' + JsonString(field.name) + ':' + field.value;
    }
    return json += '}';
}
