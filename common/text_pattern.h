// A regular expression from a user, matched against page texts in time linear in the text (RE2),
// so that no pattern and no text, however long or odd, can hang or crash a listing or the pages
// filter. Patterns beyond a length, a nesting depth or a memory bound are refused with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

class TextPattern {
  public:
    // Longer patterns are refused before they are parsed.
    static constexpr std::size_t kMaxLength = 10000;
    // Groups nested deeper are refused before they are parsed.
    static constexpr int kMaxNesting = 100;
    // What the compiled pattern may take; a pattern that needs more is refused.
    static constexpr std::int64_t kMaxMemory = 8 << 20;
    // Matching takes time in proportion to the text's length times, at worst, the compiled
    // pattern's size: a bound on the size keeps a 100,000-character text to a fraction of a
    // second whatever the pattern. An alternation of hundreds of RICs stays well within it.
    static constexpr int kMaxProgramSize = 5000;

    enum class Letters { kExact, kCaseIgnored };
    // Latin-1: every byte is one character, as the pager's texts are. UTF-8: for text that is
    // already Unicode (the window's strings).
    enum class Bytes { kLatin1, kUtf8 };

    // The compiled pattern, or nullopt with the reason in `problem` ("not a regular expression:
    // missing ): (abc", "too long a pattern: more than 10000 characters", ...).
    static std::optional<TextPattern> Compile(std::string_view pattern, Letters letters,
                                              Bytes bytes, std::string& problem);

    // Whether the pattern is found anywhere in `text`.
    bool FoundIn(std::string_view text) const;

  private:
    explicit TextPattern(std::shared_ptr<const re2::RE2> expression)
        : expression_(std::move(expression)) {}

    // Shared: a compiled pattern is only read, and copies (of a listing's filter) are cheap.
    std::shared_ptr<const re2::RE2> expression_;
};
