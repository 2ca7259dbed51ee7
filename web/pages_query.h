// GET /api/pages and /api/stream: the query string read into a scan of the archive and the
// filters applied to each row. Every parameter is checked where it enters; a bad one is refused
// with one sentence, and nothing from the request reaches SQL but bound values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/alias_book.h"
#include "common/text_pattern.h"
#include "outputs/archive_reader.h"

struct PagesQuery {
    ArchiveScan scan;
    std::optional<TextPattern> match;
    std::optional<Protocol> protocol;
    std::optional<std::int64_t> frequencyHz;
    // One of the stations that heard the page; for a page from before stations were named, its
    // source.
    std::optional<std::string> station;
    // An alias that names no RIC finds nothing.
    bool nothing = false;

    // Whether a row the scan found passes the filters that are not looked up in SQL.
    bool Passes(const ArchivedPage& page) const;
};

struct QueryLimits {
    static constexpr std::size_t kDefaultLimit = 50;
    static constexpr std::size_t kMaxLimit = 500;
    static constexpr std::size_t kMaxRics = 100;
    static constexpr std::size_t kMaxValue = 1000;
};

// The parameters as the server hands them: each name with its values.
using QueryParameters = std::multimap<std::string, std::string>;

// The query, or nullopt with the sentence in `problem`. `allowed` names the parameters this path
// takes; any other is refused.
std::optional<PagesQuery> ParsePagesQuery(const QueryParameters& parameters,
                                          const std::vector<std::string_view>& allowed,
                                          const AliasBook& aliases, std::string& problem);

// "2026-12-15", "2026-12-15T21:30", "2026-12-15T21:30:05Z" (UTC) or milliseconds since 1970.
std::optional<std::int64_t> ParseWebTime(std::string_view text);
