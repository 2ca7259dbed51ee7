// The national variants of the 7-bit code that pager networks send their text in: the same codes
// as ASCII, with the brackets, braces and a few other signs read as the country's letters. Turns
// a page's 7-bit text into UTF-8 for showing and storing, and back.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

struct CharsetPair {
    char code;
    // The character as UTF-8.
    std::string_view shown;
};

struct NationalCharset {
    // What the user types: "de", "se"...
    std::string_view code;
    // For menus: "German".
    std::string_view name;
    std::span<const CharsetPair> pairs;
};

// Every variant, in the order menus list them.
std::span<const NationalCharset> NationalCharsets();
// nullptr for a code that is not one of them (codes are lower case).
const NationalCharset* FindCharset(std::string_view code);
// "de, dk, ...": the codes for a sentence that refuses a wrong one.
std::string CharsetCodes();

// The 7-bit text read in the variant, as UTF-8; every other byte as it is.
std::string ToUnicode(const NationalCharset& charset, std::string_view text);
// UTF-8 text back to the variant's 7-bit codes; nullopt when it holds a character the variant
// cannot send (or an ASCII sign the variant has given to one of its letters).
std::optional<std::string> FromUnicode(const NationalCharset& charset, std::string_view text);
