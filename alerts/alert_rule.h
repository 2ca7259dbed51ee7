// One alert rule: which pages it picks out (by RIC, alias, protocol, channel and text) and what
// it does with them. Plain data, read from the rules file (alerts/rules_file.h) by both front ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/text_pattern.h"
#include "decoder/page_record.h"

struct RicRange {
    std::int32_t first = 0;
    std::int32_t last = 0;

    bool operator==(const RicRange&) const = default;
};

struct AlertRule {
    std::string name;

    // What it matches: every field set must match; a field left out matches every page.
    // Any of these RICs or ranges.
    std::vector<RicRange> rics;
    // The alias the page's RIC has in the alias book, letters of either case.
    std::optional<std::string> alias;
    std::optional<Protocol> protocol;
    // The channel's frequency, within `frequencyToleranceHz`.
    std::optional<std::int64_t> frequencyHz;
    std::int64_t frequencyToleranceHz = 0;
    // Found anywhere in the page's text; the source as written, and compiled. The file is UTF-8,
    // and so is the pattern: it meets national characters as the text shows them.
    std::optional<std::string> text;
    bool textCaseSensitive = false;
    std::optional<TextPattern> textPattern;

    // What it does.
    // "#rrggbb": the page's background in the view and the pages table.
    std::string highlight;
    bool sound = false;
    bool notify = false;
    // A program and its arguments, run without a shell; "{ric}", "{text}"... in an argument are
    // replaced by the page's fields.
    std::vector<std::string> command;
    std::chrono::milliseconds commandTimeout{10000};
    // The page's JSON record is posted here.
    std::string post;
    int postRetries = 3;
    std::chrono::milliseconds postTimeout{5000};
};
