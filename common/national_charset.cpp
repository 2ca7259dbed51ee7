#include "common/national_charset.h"

#include <array>

namespace {

// The tables follow the national standards registered as ISO 646 variants, named with each.

// DIN 66003.
constexpr CharsetPair kGerman[] = {{'@', "§"}, {'[', "Ä"}, {'\\', "Ö"}, {']', "Ü"},
                                   {'{', "ä"}, {'|', "ö"}, {'}', "ü"},  {'~', "ß"}};
// SEN 850200 Annex C, the Swedish and Finnish variant with É and Ü.
constexpr CharsetPair kSwedish[] = {{'$', "¤"}, {'@', "É"}, {'[', "Ä"}, {'\\', "Ö"},
                                    {']', "Å"}, {'^', "Ü"}, {'`', "é"}, {'{', "ä"},
                                    {'|', "ö"}, {'}', "å"}, {'~', "ü"}};
// NS 4551-1, the Norwegian variant that Danish networks use too.
constexpr CharsetPair kDanish[] = {{'[', "Æ"}, {'\\', "Ø"}, {']', "Å"}, {'{', "æ"},
                                   {'|', "ø"}, {'}', "å"},  {'~', "‾"}};
// NF Z 62-010 (1982).
constexpr CharsetPair kFrench[] = {{'#', "£"}, {'@', "à"}, {'[', "°"}, {'\\', "ç"}, {']', "§"},
                                   {'`', "µ"}, {'{', "é"}, {'|', "ù"}, {'}', "è"},  {'~', "¨"}};
// UNI 0204-70.
constexpr CharsetPair kItalian[] = {{'#', "£"}, {'@', "§"}, {'[', "°"}, {'\\', "ç"}, {']', "é"},
                                    {'`', "ù"}, {'{', "à"}, {'|', "ò"}, {'}', "è"},  {'~', "ì"}};
// The Spanish variant of ISO 646 (registration 17).
constexpr CharsetPair kSpanish[] = {{'#', "£"}, {'@', "§"}, {'[', "¡"}, {'\\', "Ñ"},
                                    {']', "¿"}, {'{', "°"}, {'|', "ñ"}, {'}', "ç"}};
// The Portuguese variant of ISO 646 (registration 16).
constexpr CharsetPair kPortuguese[] = {{'@', "§"}, {'[', "Ã"}, {'\\', "Ç"}, {']', "Õ"},
                                       {'{', "ã"}, {'|', "ç"}, {'}', "õ"},  {'~', "°"}};
// BS 4730.
constexpr CharsetPair kBritish[] = {{'#', "£"}, {'~', "‾"}};
// MSZ 7795.3.
constexpr CharsetPair kHungarian[] = {{'$', "¤"}, {'@', "Á"}, {'[', "É"}, {'\\', "Ö"}, {']', "Ü"},
                                      {'`', "á"}, {'{', "é"}, {'|', "ö"}, {'}', "ü"},  {'~', "˝"}};
// JUS I.B1.002, for Slovenian, Croatian and Serbian in Latin letters.
constexpr CharsetPair kYugoslav[] = {{'@', "Ž"}, {'[', "Š"}, {'\\', "Đ"}, {']', "Ć"}, {'^', "Č"},
                                     {'`', "ž"}, {'{', "š"}, {'|', "đ"},  {'}', "ć"}, {'~', "č"}};
// KOI-7 N2 (GOST 13052): the small Latin letters read as capital Cyrillic ones.
constexpr CharsetPair kRussian[] = {
    {'`', "Ю"}, {'a', "А"}, {'b', "Б"}, {'c', "Ц"}, {'d', "Д"}, {'e', "Е"}, {'f', "Ф"}, {'g', "Г"},
    {'h', "Х"}, {'i', "И"}, {'j', "Й"}, {'k', "К"}, {'l', "Л"}, {'m', "М"}, {'n', "Н"}, {'o', "О"},
    {'p', "П"}, {'q', "Я"}, {'r', "Р"}, {'s', "С"}, {'t', "Т"}, {'u', "У"}, {'v', "Ж"}, {'w', "В"},
    {'x', "Ь"}, {'y', "Ы"}, {'z', "З"}, {'{', "Ш"}, {'|', "Э"}, {'}', "Щ"}, {'~', "Ч"}};

constexpr std::array kCharsets = {
    NationalCharset{"de", "German", kGerman},
    NationalCharset{"dk", "Danish", kDanish},
    NationalCharset{"es", "Spanish", kSpanish},
    NationalCharset{"fi", "Finnish", kSwedish},
    NationalCharset{"fr", "French", kFrench},
    NationalCharset{"gb", "British", kBritish},
    NationalCharset{"hu", "Hungarian", kHungarian},
    NationalCharset{"it", "Italian", kItalian},
    NationalCharset{"no", "Norwegian", kDanish},
    NationalCharset{"pt", "Portuguese", kPortuguese},
    NationalCharset{"ru", "Russian (KOI-7)", kRussian},
    NationalCharset{"se", "Swedish", kSwedish},
    // ASCII itself: for a RIC whose text is plain ASCII where the rest use a variant.
    NationalCharset{"us", "ASCII", {}},
    NationalCharset{"yu", "Slovenian, Croatian, Serbian", kYugoslav},
};

const CharsetPair* PairOf(const NationalCharset& charset, char code) {
    for (const CharsetPair& pair : charset.pairs) {
        if (pair.code == code) return &pair;
    }
    return nullptr;
}

}  // namespace

std::span<const NationalCharset> NationalCharsets() {
    return kCharsets;
}

const NationalCharset* FindCharset(std::string_view code) {
    for (const NationalCharset& charset : kCharsets) {
        if (charset.code == code) return &charset;
    }
    return nullptr;
}

std::string CharsetCodes() {
    std::string codes;
    for (const NationalCharset& charset : kCharsets) {
        if (!codes.empty()) codes += ", ";
        codes += charset.code;
    }
    return codes;
}

std::string ToUnicode(const NationalCharset& charset, std::string_view text) {
    std::string shown;
    shown.reserve(text.size() * 2);
    for (const char c : text) {
        if (const CharsetPair* pair = PairOf(charset, c)) {
            shown += pair->shown;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::optional<std::string> FromUnicode(const NationalCharset& charset, std::string_view text) {
    std::string sent;
    while (!text.empty()) {
        const CharsetPair* found = nullptr;
        for (const CharsetPair& pair : charset.pairs) {
            if (text.starts_with(pair.shown)) found = &pair;
        }
        if (found != nullptr) {
            sent += found->code;
            text.remove_prefix(found->shown.size());
            continue;
        }
        const auto byte = static_cast<unsigned char>(text.front());
        // A byte above ASCII starts a character the variant has no code for; an ASCII sign the
        // variant reads as a letter cannot be sent as itself.
        if (byte >= 0x80 || PairOf(charset, text.front()) != nullptr) return std::nullopt;
        sent += text.front();
        text.remove_prefix(1);
    }
    return sent;
}
