// Rules matching and not matching pages by each field, and by several at once.
#include "alerts/rule_match.h"

#include <gtest/gtest.h>

#include <string>

#include "alerts/rules_file.h"

namespace {

// Wraps the match object in a one-rule file named "r" and parses it with ParseRules, so each case
// goes through the same checks as a rules file. A refusal fails the test with ParseRules' own
// sentence and yields a default AlertRule, so the loop goes on to the next case.
AlertRule RuleFrom(const std::string& match) {
    std::string problem;
    const auto rules = ParseRules(R"({"rules":[{"name":"r","match":)" + match + "}]}", problem);
    EXPECT_TRUE(rules) << problem;
    return rules ? rules->front() : AlertRule{};
}

// Builds a page with only the fields the match cases look at. Protocol defaults to POCSAG and
// frequency to 0. The "frequency of unknown channel" case relies on 0: even a tolerance of
// 1000000000 Hz, wider than the distance to 466075000, does not match a page with frequency 0.
PageRecord Page(std::int32_t ric, std::string_view text, Protocol protocol = Protocol::kPocsag,
                std::int64_t frequencyHz = 0) {
    PageRecord page;
    page.ric = ric;
    page.text = text;
    page.protocol = protocol;
    page.frequencyHz = frequencyHz;
    return page;
}

// One row of the table: a label printed when the row fails, the rule's match object as JSON text,
// the page, and whether RuleMatches must accept it.
struct MatchCase {
    const char* what;
    const char* match;
    PageRecord page;
    bool matches;
};

// RuleMatches looks up aliases in this book by RIC. A RIC with no entry, such as 3, fails any
// alias match.
TEST(RuleMatch, EachFieldMatchesAndRefuses) {
    AliasBook aliases;
    aliases.Set(1234567, AliasEntry{"Fire Station", "", "", false});
    aliases.Set(2000, AliasEntry{"Ambulance", "", "", false});
    // RIC ranges include both ends: 100 and 199 match "100-199", while 99 and 200 do not.
    // Tolerance is the largest distance allowed: |466087500 − 466075000| = 12500, so a tolerance
    // of 12500 matches and 12499 does not. With several fields set, all of them must match, as the
    // last three rows show.
    const MatchCase cases[] = {
        {"no fields: every page", "{}", Page(5, "x"), true},
        {"one RIC", R"({"ric":1234567})", Page(1234567, ""), true},
        {"another RIC", R"({"ric":1234567})", Page(1234568, ""), false},
        {"a RIC as text", R"({"ric":"42"})", Page(42, ""), true},
        {"range start", R"({"ric":["100-199"]})", Page(100, ""), true},
        {"range end", R"({"ric":["100-199"]})", Page(199, ""), true},
        {"below the range", R"({"ric":["100-199"]})", Page(99, ""), false},
        {"above the range", R"({"ric":["100-199"]})", Page(200, ""), false},
        {"second of a list", R"({"ric":[5,"100-199",7]})", Page(7, ""), true},
        {"alias, other case", R"({"alias":"fire station"})", Page(1234567, ""), true},
        {"another alias", R"({"alias":"Fire Station"})", Page(2000, ""), false},
        {"alias of a RIC without one", R"({"alias":"Fire Station"})", Page(3, ""), false},
        {"alias is whole, not part", R"({"alias":"Fire"})", Page(1234567, ""), false},
        {"protocol pocsag", R"({"protocol":"pocsag"})", Page(1, ""), true},
        {"protocol flex on pocsag", R"({"protocol":"flex"})", Page(1, ""), false},
        {"protocol flex", R"({"protocol":"flex"})", Page(1, "", Protocol::kFlex), true},
        {"frequency exact", R"({"frequency":466075000})", Page(1, "", Protocol::kPocsag, 466075000),
         true},
        {"frequency off", R"({"frequency":466075000})", Page(1, "", Protocol::kPocsag, 466087500),
         false},
        {"frequency within tolerance", R"({"frequency":466075000,"frequency_tolerance":12500})",
         Page(1, "", Protocol::kPocsag, 466087500), true},
        {"frequency past tolerance", R"({"frequency":466075000,"frequency_tolerance":12499})",
         Page(1, "", Protocol::kPocsag, 466087500), false},
        {"frequency of unknown channel",
         R"({"frequency":466075000,"frequency_tolerance":1000000000})", Page(1, ""), false},
        {"text anywhere", R"({"text":"fire"})", Page(1, "big fire at the mill"), true},
        {"text case ignored", R"({"text":"FIRE"})", Page(1, "big fire"), true},
        {"text case kept", R"({"text":"FIRE","case_sensitive":true})", Page(1, "big fire"), false},
        {"text case kept, matching", R"({"text":"fire","case_sensitive":true})",
         Page(1, "big fire"), true},
        {"text absent", R"({"text":"fire"})", Page(1, "all quiet"), false},
        {"text pattern", R"({"text":"^ALARM [0-9]+$"})", Page(1, "alarm 42"), true},
        {"text pattern anchored", R"({"text":"^ALARM [0-9]+$"})", Page(1, "no alarm 42"), false},
        {"text national letter", R"({"text":"\u00e4rzte"})", Page(1, "\xc3\x84RZTE"), true},
        {"text national letter, another", R"({"text":"\u00e4"})", Page(1, "a"), false},
        {"all fields",
         R"({"ric":"1234000-1234999","alias":"fire station","protocol":"pocsag","text":"fire"})",
         Page(1234567, "FIRE"), true},
        {"all but the text",
         R"({"ric":"1234000-1234999","alias":"fire station","protocol":"pocsag","text":"flood"})",
         Page(1234567, "FIRE"), false},
        {"all but the RIC", R"({"ric":"1-9","alias":"fire station","text":"fire"})",
         Page(1234567, "FIRE"), false},
    };
    for (const MatchCase& one : cases) {
        const AlertRule rule = RuleFrom(one.match);
        // The row's label goes into the failure message, so a wrong result names the case rather
        // than only the loop.
        EXPECT_EQ(RuleMatches(rule, one.page, aliases), one.matches) << one.what;
    }
}

// A pattern that takes a backtracking matcher exponential time runs in time linear in the text
// here; the test's own time limit is the bound.
TEST(RuleMatch, PatternThatBacktracksBadlyIsLinear) {
    // A group repeated inside a repetition, anchored at both ends.
    const AlertRule rule = RuleFrom(R"({"text":"^(a+)+$"})");
    // 100000 'a's and a closing '!'. The anchored pattern must fail on this text and succeed on
    // the next one, and both must finish within the test's time.
    const std::string text = std::string(100000, 'a') + "!";
    EXPECT_FALSE(RuleMatches(rule, Page(1, text), AliasBook()));
    EXPECT_TRUE(RuleMatches(rule, Page(1, std::string(100000, 'a')), AliasBook()));
}

}  // namespace
