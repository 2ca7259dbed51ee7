// The web API's parameters: each accepted in its forms, each refused with its sentence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/pages_query.h"
#include "web/web_server.h"

namespace {

const std::vector<std::string_view> kAll = {"ric",   "alias",    "match",     "since",
                                            "until", "protocol", "frequency", "station",
                                            "limit", "cursor",   "token"};

std::optional<PagesQuery> Parse(const QueryParameters& parameters, std::string& problem,
                                const AliasBook& aliases = AliasBook()) {
    return ParsePagesQuery(parameters, kAll, aliases, problem);
}

TEST(WebQuery, AcceptsEachParameter) {
    AliasBook aliases;
    aliases.Set(100, {"Fire north", "", "", false});
    aliases.Set(200, {"Fire south", "", "", false});
    aliases.Set(300, {"Office", "", "", false});
    std::string problem;
    const auto query = Parse({{"ric", "100,200,300"},
                              {"alias", "fire"},
                              {"match", "f(o+)"},
                              {"since", "2026-12-15"},
                              {"until", "2026-12-15T21:30:05Z"},
                              {"protocol", "flex"},
                              {"frequency", "466.075M"},
                              {"station", "north"},
                              {"limit", "20"},
                              {"cursor", "99"}},
                             problem, aliases);
    ASSERT_TRUE(query) << problem;
    EXPECT_EQ(query->scan.rics, (std::vector<std::int32_t>{100, 200}));
    EXPECT_EQ(query->scan.sinceMs, 1797292800000);
    EXPECT_EQ(query->scan.untilMs, 1797370205000);
    EXPECT_EQ(query->protocol, Protocol::kFlex);
    EXPECT_EQ(query->frequencyHz, 466075000);
    EXPECT_EQ(query->station, "north");
    EXPECT_EQ(query->scan.limit, 20u);
    EXPECT_EQ(query->scan.beforeId, 99);
    EXPECT_TRUE(query->match);
    EXPECT_FALSE(query->nothing);
}

TEST(WebQuery, AnAliasThatNamesNoRicFindsNothing) {
    std::string problem;
    const auto query = Parse({{"alias", "nobody"}}, problem);
    ASSERT_TRUE(query) << problem;
    EXPECT_TRUE(query->nothing);
}

TEST(WebQuery, RefusesBadValuesWithOneSentence) {
    struct Case {
        QueryParameters parameters;
        std::string problem;
    };
    const std::string huge(5000, 'a');
    const std::vector<Case> cases = {
        {{{"ric", "abc"}}, "ric is a RIC or a list of up to 100 RICs separated by commas"},
        {{{"ric", "-5"}}, "ric is a RIC or a list of up to 100 RICs separated by commas"},
        {{{"ric", "1,,2"}}, "ric is a RIC or a list of up to 100 RICs separated by commas"},
        {{{"ric", "99999999999999999999"}},
         "ric is a RIC or a list of up to 100 RICs separated by commas"},
        {{{"limit", "0"}}, "limit is a number from 1 to 500"},
        {{{"limit", "501"}}, "limit is a number from 1 to 500"},
        {{{"limit", "1e3"}}, "limit is a number from 1 to 500"},
        {{{"cursor", "0"}}, "cursor is the next value of an earlier answer"},
        {{{"since", "yesterday"}},
         "since is a UTC date or time (2026-12-15T21:30:05Z) or milliseconds"},
        {{{"until", "2026-13-01"}},
         "until is a UTC date or time (2026-12-15T21:30:05Z) or milliseconds"},
        {{{"until", "2026-12-01T10:00+02"}},
         "until is a UTC date or time (2026-12-15T21:30:05Z) or milliseconds"},
        {{{"protocol", "ermes"}}, "protocol is pocsag or flex"},
        {{{"frequency", "fast"}}, "frequency is in Hz, or with k, M or G (466.075M)"},
        {{{"frequency", "-3M"}}, "frequency is in Hz, or with k, M or G (466.075M)"},
        {{{"match", "(a"}}, "match is refused: not a regular expression: missing ): (a"},
        {{{"match", huge}}, "match is longer than 1000 characters"},
        {{{"color", "red"}}, "unknown parameter: color"},
        {{{"ric", "1"}, {"ric", "2"}}, "ric is given more than once"},
    };
    for (const Case& test : cases) {
        std::string problem;
        EXPECT_FALSE(Parse(test.parameters, problem)) << test.problem;
        EXPECT_EQ(problem, test.problem);
    }
}

TEST(WebQuery, ManyRicsAreRefused) {
    std::string list;
    for (int i = 0; i < 101; ++i) list += std::to_string(i) + ",";
    list.pop_back();
    std::string problem;
    EXPECT_FALSE(Parse({{"ric", list}}, problem));
}

TEST(WebQuery, TimesInEachForm) {
    EXPECT_EQ(ParseWebTime("1797292800000"), 1797292800000);
    EXPECT_EQ(ParseWebTime("2026-12-15"), 1797292800000);
    EXPECT_EQ(ParseWebTime("2026-12-15T00:01"), 1797292860000);
    EXPECT_EQ(ParseWebTime("2026-12-15T00:00:01Z"), 1797292801000);
    for (const char* bad : {"", "2026-12", "2026-12-15T", "2026-12-15 10:00", "2026-12-15T25:00",
                            "1969-01-01", "2026-12-15T10:00:00Zjunk"})
        EXPECT_FALSE(ParseWebTime(bad)) << bad;
}

TEST(WebServe, AddressesAndPorts) {
    struct Case {
        std::string text;
        bool good;
        std::string address;
        int port;
    };
    const std::vector<Case> cases = {
        {"8080", true, "127.0.0.1", 8080},
        {"0.0.0.0:80", true, "0.0.0.0", 80},
        {"[::1]:9000", true, "::1", 9000},
        {"localhost:1", true, "localhost", 1},
        {"70000", false, "", 0},
        {"host:", false, "", 0},
        {":80", false, "", 0},
        {"eighty", false, "", 0},
    };
    for (const Case& test : cases) {
        WebServerSettings settings;
        const auto problem = ParseServeAddress(test.text, settings);
        EXPECT_EQ(!problem, test.good) << test.text;
        if (!test.good) continue;
        EXPECT_EQ(settings.address, test.address);
        EXPECT_EQ(settings.port, test.port);
    }
    for (const char* loopback : {"127.0.0.1", "127.1.2.3", "::1", "localhost"})
        EXPECT_TRUE(IsLoopback(loopback)) << loopback;
    for (const char* open : {"0.0.0.0", "::", "192.168.1.5", "example.org"})
        EXPECT_FALSE(IsLoopback(open)) << open;
}

}  // namespace
