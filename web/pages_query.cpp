#include "web/pages_query.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>

#include "common/station_name.h"

namespace {

template <typename Number>
std::optional<Number> WholeNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "466075000", "466.075M", "466075k".
std::optional<std::int64_t> ParseHz(std::string_view text) {
    double scale = 1.0;
    if (!text.empty()) {
        const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
        if (unit == 'K' || unit == 'M' || unit == 'G') {
            scale = unit == 'K' ? 1e3 : unit == 'M' ? 1e6 : 1e9;
            text.remove_suffix(1);
        }
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    const double hz = value * scale;
    if (!std::isfinite(hz) || hz < 1.0 || hz > 1e12) return std::nullopt;
    return std::llround(hz);
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    const auto found =
        std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    return found != text.end();
}

std::optional<std::vector<std::int32_t>> ParseRics(std::string_view text) {
    std::vector<std::int32_t> rics;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto ric = WholeNumber<std::int32_t>(text.substr(0, comma));
        if (!ric || *ric < 0 || rics.size() >= QueryLimits::kMaxRics) return std::nullopt;
        rics.push_back(*ric);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (rics.empty()) return std::nullopt;
    return rics;
}

// One parameter into the query; false with the sentence in `problem`.
bool Apply(PagesQuery& query, const std::string& name, const std::string& value,
           const AliasBook& aliases, std::string& problem) {
    if (name == "ric") {
        auto rics = ParseRics(value);
        if (!rics)
            problem = "ric is a RIC or a list of up to 100 RICs separated by commas";
        else
            query.scan.rics = *rics;
    } else if (name == "alias") {
        std::vector<std::int32_t> rics;
        for (const auto& [ric, entry] : aliases.entries()) {
            if (!value.empty() && ContainsIgnoringCase(entry.name, value)) rics.push_back(ric);
        }
        if (rics.size() > QueryLimits::kMaxRics) rics.resize(QueryLimits::kMaxRics);
        query.nothing = query.nothing || rics.empty();
        // Both given: the pages to RICs in both.
        if (!query.scan.rics.empty()) {
            std::erase_if(rics, [&](std::int32_t ric) {
                return std::find(query.scan.rics.begin(), query.scan.rics.end(), ric) ==
                       query.scan.rics.end();
            });
            query.nothing = query.nothing || rics.empty();
        }
        query.scan.rics = rics;
    } else if (name == "match") {
        query.match = TextPattern::Compile(value, TextPattern::Letters::kCaseIgnored,
                                           TextPattern::Bytes::kLatin1, problem);
        if (!query.match) problem = "match is refused: " + problem;
    } else if (name == "since" || name == "until") {
        const auto when = ParseWebTime(value);
        if (!when)
            problem = name + " is a UTC date or time (2026-12-15T21:30:05Z) or milliseconds";
        else
            (name == "since" ? query.scan.sinceMs : query.scan.untilMs) = when;
    } else if (name == "protocol") {
        if (value == "pocsag")
            query.protocol = Protocol::kPocsag;
        else if (value == "flex")
            query.protocol = Protocol::kFlex;
        else
            problem = "protocol is pocsag or flex";
    } else if (name == "frequency") {
        query.frequencyHz = ParseHz(value);
        if (!query.frequencyHz) problem = "frequency is in Hz, or with k, M or G (466.075M)";
    } else if (name == "station") {
        query.station = value;
    } else if (name == "limit") {
        const auto limit = WholeNumber<std::size_t>(value);
        if (!limit || *limit < 1 || *limit > QueryLimits::kMaxLimit)
            problem = "limit is a number from 1 to 500";
        else
            query.scan.limit = *limit;
    } else if (name == "cursor") {
        const auto cursor = WholeNumber<std::int64_t>(value);
        if (!cursor || *cursor < 1)
            problem = "cursor is the next value of an earlier answer";
        else
            query.scan.beforeId = cursor;
    } else if (name == "token") {
        // Read by the access check; no filter.
    }
    return problem.empty();
}

}  // namespace

std::optional<std::int64_t> ParseWebTime(std::string_view text) {
    if (auto ms = WholeNumber<std::int64_t>(text)) return ms;
    std::tm fields{};
    int second = 0;
    char zone = 'Z';
    const std::string copy(text);
    int consumed = 0;
    const int found = std::sscanf(copy.c_str(), "%4d-%2d-%2d%n", &fields.tm_year, &fields.tm_mon,
                                  &fields.tm_mday, &consumed);
    if (found != 3) return std::nullopt;
    std::string_view rest = text.substr(static_cast<std::size_t>(consumed));
    if (!rest.empty()) {
        int used = 0;
        if (std::sscanf(std::string(rest).c_str(), "T%2d:%2d%n", &fields.tm_hour, &fields.tm_min,
                        &used) != 2)
            return std::nullopt;
        rest.remove_prefix(static_cast<std::size_t>(used));
        if (!rest.empty() && rest.front() == ':') {
            if (std::sscanf(std::string(rest).c_str(), ":%2d%n", &second, &used) != 1)
                return std::nullopt;
            rest.remove_prefix(static_cast<std::size_t>(used));
        }
        if (!rest.empty()) zone = rest.front(), rest.remove_prefix(1);
    }
    if (!rest.empty() || zone != 'Z' || fields.tm_mon < 1 || fields.tm_mon > 12 ||
        fields.tm_mday < 1 || fields.tm_mday > 31 || fields.tm_hour > 23 || fields.tm_min > 59 ||
        second > 60 || fields.tm_year < 1970)
        return std::nullopt;
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    fields.tm_sec = second;
    return static_cast<std::int64_t>(::timegm(&fields)) * 1000;
}

bool PagesQuery::Passes(const ArchivedPage& page) const {
    if (protocol && page.protocol != *protocol) return false;
    if (frequencyHz && page.frequencyHz != *frequencyHz) return false;
    // A page from before stations were named goes by its source.
    if (station &&
        !(page.stations.empty() ? page.source == *station : ListsStation(page.stations, *station)))
        return false;
    return !match || match->FoundIn(page.text);
}

std::optional<PagesQuery> ParsePagesQuery(const QueryParameters& parameters,
                                          const std::vector<std::string_view>& allowed,
                                          const AliasBook& aliases, std::string& problem) {
    PagesQuery query;
    query.scan.limit = QueryLimits::kDefaultLimit;
    for (auto entry = parameters.begin(); entry != parameters.end(); ++entry) {
        const auto& [name, value] = *entry;
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            problem = "unknown parameter: " + name.substr(0, 40);
            return std::nullopt;
        }
        if (parameters.count(name) > 1) {
            problem = name + " is given more than once";
            return std::nullopt;
        }
        if (value.size() > QueryLimits::kMaxValue) {
            problem = name + " is longer than 1000 characters";
            return std::nullopt;
        }
    }
    // The RICs before the alias, which narrows them.
    for (const char* name : {"ric", "alias", "match", "since", "until", "protocol", "frequency",
                             "station", "limit", "cursor", "token"}) {
        const auto found = parameters.find(name);
        if (found != parameters.end() && !Apply(query, name, found->second, aliases, problem))
            return std::nullopt;
    }
    return query;
}
