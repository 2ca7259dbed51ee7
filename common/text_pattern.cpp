#include "common/text_pattern.h"

#include <re2/re2.h>

#include <algorithm>

namespace {

// The deepest nesting of groups, counted before RE2 parses the pattern: escaped parentheses and
// those inside a bracket expression are not groups.
int GroupNesting(std::string_view pattern) {
    int depth = 0;
    int deepest = 0;
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            ++i;
        } else if (inClass) {
            inClass = c != ']';
        } else if (c == '[') {
            inClass = true;
            // A ']' (after an optional '^') right at the start is a member, not the end.
            if (i + 1 < pattern.size() && pattern[i + 1] == '^') ++i;
            if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i;
        } else if (c == '(') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ')' && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

std::optional<TextPattern> TextPattern::Compile(std::string_view pattern, Letters letters,
                                                Bytes bytes, std::string& problem) {
    if (pattern.size() > kMaxLength) {
        problem = "too long a pattern: more than " + std::to_string(kMaxLength) + " characters";
        return std::nullopt;
    }
    if (GroupNesting(pattern) > kMaxNesting) {
        problem = "too complex a pattern: groups nested more than " + std::to_string(kMaxNesting) +
                  " deep";
        return std::nullopt;
    }
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(kMaxMemory);
    options.set_case_sensitive(letters == Letters::kExact);
    options.set_encoding(bytes == Bytes::kLatin1 ? RE2::Options::EncodingLatin1
                                                 : RE2::Options::EncodingUTF8);
    auto expression =
        std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
    if (expression->error_code() == RE2::ErrorPatternTooLarge) {
        problem = "too complex a pattern: it needs more than " + std::to_string(kMaxMemory >> 20) +
                  " MB to match";
        return std::nullopt;
    }
    if (!expression->ok()) {
        problem = "not a regular expression: " + expression->error();
        return std::nullopt;
    }
    if (expression->ProgramSize() > kMaxProgramSize) {
        problem = "too complex a pattern: it compiles to more than " +
                  std::to_string(kMaxProgramSize) + " steps";
        return std::nullopt;
    }
    return TextPattern(std::move(expression));
}

bool TextPattern::FoundIn(std::string_view text) const {
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *expression_);
}
