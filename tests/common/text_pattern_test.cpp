// Users' regular expressions: ordinary ones find what they always found; hostile patterns and
// texts are refused or matched to the end without hanging (the test's time limit is the bound).
#include "common/text_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Letters = TextPattern::Letters;
using Bytes = TextPattern::Bytes;

TextPattern Compiled(const std::string& pattern, Letters letters = Letters::kExact,
                     Bytes bytes = Bytes::kLatin1) {
    std::string problem;
    std::optional<TextPattern> compiled = TextPattern::Compile(pattern, letters, bytes, problem);
    if (!compiled) throw std::runtime_error(pattern.substr(0, 40) + ": " + problem);
    return *compiled;
}

std::string Refusal(const std::string& pattern) {
    std::string problem;
    EXPECT_FALSE(TextPattern::Compile(pattern, Letters::kExact, Bytes::kLatin1, problem));
    return problem;
}

std::string Repeated(const std::string& piece, int times) {
    std::string whole;
    for (int i = 0; i < times; ++i) whole += piece;
    return whole;
}

TEST(TextPatternTest, OrdinaryPatternsFindWhatTheyFound) {
    const struct {
        const char* pattern;
        const char* text;
        bool found;
    } cases[] = {
        {"^1234567$", "1234567", true},
        {"^1234567$", "12345678", false},
        {"fire|alarm", "Fire alarm at station 3", true},
        {"fire|alarm", "FIRE", false},  // case as typed
        {"office|Hello", "Call the office, 555-0100", true},
        {"^Call.*0100$", "Call the office, 555-0100", true},
        {"\\d{3}-\\d{4}", "555-0100", true},
        {"\\bstation\\b", "stations", false},
        {"[A-Z]+ at", "FIRE at", true},
        {"^$", "", true},
        {"", "anything", true},
        {"a.c", "a\nc", false},  // a dot is not a line break
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
        EXPECT_EQ(Compiled(c.pattern).FoundIn(c.text), c.found);
    }
}

TEST(TextPatternTest, CaseIsIgnoredWhenAsked) {
    EXPECT_TRUE(Compiled("fire", Letters::kCaseIgnored).FoundIn("FIRE at station 3"));
    EXPECT_TRUE(Compiled("ÉCOLE", Letters::kCaseIgnored, Bytes::kUtf8).FoundIn("école fermée"));
    EXPECT_TRUE(Compiled("^.{5}$", Letters::kExact, Bytes::kUtf8).FoundIn("école"));
}

TEST(TextPatternTest, EveryByteIsOneLatin1Character) {
    // Pager texts may hold any byte: none is an invalid sequence that makes a match fail.
    const std::string text = "A\xE9\xFF\x80Z";
    EXPECT_TRUE(Compiled("^A...Z$").FoundIn(text));
    EXPECT_TRUE(Compiled("\xE9").FoundIn(text));
    EXPECT_TRUE(Compiled("[\\x80-\\xFF]{3}").FoundIn(text));
    EXPECT_TRUE(Compiled("Z$").FoundIn(std::string("\0\xC3(Z", 4)));
}

TEST(TextPatternTest, PathologicalPatternsAndTextsFinish) {
    const std::string words = "alpha beta gamma delta epsilon zeta eta theta !x";  // 48 characters
    const std::string as(255, 'a');
    const std::string huge(100000, 'a');
    std::string mixed;
    for (int i = 0; mixed.size() < 100000; ++i) mixed += static_cast<char>(i * 37 % 256);
    const struct {
        std::string pattern;
        std::string text;
        bool found;
    } cases[] = {
        {"^(\\w+\\s?)*$", words, false},
        {"(a|aa)*b", as, false},
        {"(a|aa)*b", huge, false},
        {"^(a+)+$", huge + "!", false},
        {"(x+x+)+y", std::string(5000, 'x'), false},
        {"(.*a){20}", huge, true},
        {"a{1000}$", huge, true},
        {"[\\x00-\\xFF]*\\xFF[\\x00-\\xFF]{0,300}$", mixed, true},
        {"(\\w+\\s?)*$", mixed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " on " + std::to_string(c.text.size()) + " characters");
        EXPECT_EQ(Compiled(c.pattern).FoundIn(c.text), c.found);
        // As UTF-8 where the text is one (the window's texts always are).
        if (c.text != mixed) {
            EXPECT_EQ(Compiled(c.pattern, Letters::kCaseIgnored, Bytes::kUtf8).FoundIn(c.text),
                      c.found);
        }
    }
}

TEST(TextPatternTest, PatternsBeyondTheBoundsAreRefusedWithAReason) {
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '(') + "a" + std::string(depth, ')');
    };
    const struct {
        std::string pattern;
        std::string reason;
    } cases[] = {
        {nested(20000), "too long a pattern: more than 10000 characters"},
        {std::string(1 << 20, 'a'), "too long a pattern: more than 10000 characters"},
        {nested(101), "too complex a pattern: groups nested more than 100 deep"},
        {std::string(101, '(') + std::string(101, ')'),
         "too complex a pattern: groups nested more than 100 deep"},
        {"((((((((((\\w{1000}){1000}){1000}))))))))", "not a regular expression: "},
        {Repeated("\\w{1000}", 200), "too complex a pattern: it needs more than 8 MB"},
        {Repeated("\\w{1000}", 2), "too complex a pattern: it compiles to more than 5000 steps"},
        {"fire(", "not a regular expression: missing ): fire("},
        {"(a)\\1", "not a regular expression: invalid escape sequence: \\1"},
        {"(?=a)", "not a regular expression: invalid perl operator: (?="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.substr(0, 40));
        EXPECT_TRUE(Refusal(c.pattern).starts_with(c.reason)) << Refusal(c.pattern);
    }
    // At the bounds, and brackets that are not groups, pass.
    EXPECT_TRUE(Compiled(nested(100)).FoundIn("a"));
    EXPECT_TRUE(Compiled(Repeated("[a-z]", 1998)).FoundIn(std::string(1998, 'a')));
    EXPECT_TRUE(Compiled(std::string(200, '[') + "]\\(").FoundIn("[("));
    std::string rics = "^(1000000";
    for (int ric = 1000001; ric < 1000500; ++ric) rics += "|" + std::to_string(ric);
    EXPECT_TRUE(Compiled(rics + ")$").FoundIn("1000499"));
}

}  // namespace
