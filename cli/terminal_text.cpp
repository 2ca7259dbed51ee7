#include "cli/terminal_text.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The code point of the UTF-8 sequence at the start of `text` and its length; length 0 when it
// is not one (overlong forms, surrogates and points past U+10FFFF included).
std::pair<char32_t, std::size_t> Utf8Point(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t length = 0;
    char32_t low = 0;
    if (byte(0) >= 0xC2 && byte(0) <= 0xDF) {
        length = 2;
        low = 0x80;
    } else if (byte(0) >= 0xE0 && byte(0) <= 0xEF) {
        length = 3;
        low = 0x800;
    } else if (byte(0) >= 0xF0 && byte(0) <= 0xF4) {
        length = 4;
        low = 0x10000;
    }
    if (length == 0 || text.size() < length) return {0, 0};
    char32_t point = byte(0) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {0, 0};
        point = (point << 6) | (byte(i) & 0x3F);
    }
    if (point < low || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return {0, 0};
    return {point, length};
}

// Letters and signs: not the C1 controls, the line and paragraph separators, or the marks that
// turn the direction of the text that follows.
bool Printable(char32_t point) {
    if (point < 0xA0 || point == 0x061C || point == 0x200E || point == 0x200F) return false;
    if (point >= 0x2028 && point <= 0x202E) return false;
    return !(point >= 0x2066 && point <= 0x2069);
}

}  // namespace

std::string TerminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.front());
        if (byte >= 0x20 && byte < 0x7F) {
            out += text.front();
            text.remove_prefix(1);
            continue;
        }
        if (const auto [point, length] = Utf8Point(text); length > 0 && Printable(point)) {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
        text.remove_prefix(1);
    }
    return out;
}
