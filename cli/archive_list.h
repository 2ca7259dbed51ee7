// pelorand-cli --archive PATH --list: the archived pages, oldest first, as the view's lines or as
// JSON records.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/error_reporter.h"
#include "common/text_pattern.h"

struct ArchiveListing {
    bool list = false;
    std::optional<std::int32_t> ric;
    std::optional<std::string> match;  // a regular expression (RE2) searched in the text
    std::optional<std::string> since;
    std::optional<std::int64_t> frequencyHz;  // a radio channel's
    std::optional<std::string> station;       // one of the stations that heard the page
};

// --since: a UTC date or date and time ("2026-12-15", "2026-12-15T21:30", "2026-12-15T21:30:05Z")
// or an age before `now` ("90s", "30m", "12h", "7d"). Milliseconds since 1970; nullopt when the
// text is none of these.
std::optional<std::int64_t> ParseSince(std::string_view text,
                                       std::chrono::system_clock::time_point now);

// --match: the pattern as typed, its case kept, matched against the texts' bytes as Latin-1
// characters. nullopt with the reason in `problem` when it is refused.
std::optional<TextPattern> MatchPattern(std::string_view pattern, std::string& problem);

// Prints the pages; returns the exit status: 0, or 1 after one line on why the archive cannot be
// read. `out` is standard output: a failed write is said as CheckedStdout says it, and its status
// returned.
int ListArchive(const std::string& path, const ArchiveListing& listing, bool json,
                std::ostream& out, ErrorReporter& errors);
