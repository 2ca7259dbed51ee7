#include "outputs/page_origin.h"

#include <charconv>

#include "decoder/page_json.h"

std::string MarkedPageJson(const PageEvent& page, const PageOrigin& origin) {
    std::string json = PageJson(page);
    json.pop_back();  // the closing brace
    if (!origin.source.empty()) json += ",\"source\":" + JsonString(origin.source);
    if (origin.position >= 0.0) {
        // to_chars, unlike printf, ignores the locale: JSON wants a point whatever the user's mark.
        char text[64];
        const auto end =
            std::to_chars(text, text + sizeof text, origin.position, std::chars_format::fixed, 3)
                .ptr;
        json += ",\"position\":" + std::string(text, end);
    }
    return json += '}';
}
