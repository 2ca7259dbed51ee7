// Reading the archive back: the pages that pass a filter, oldest first. Opens the archive
// read-only; the filter's values are bound parameters, the pattern is matched here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/text_pattern.h"
#include "outputs/archived_page.h"

struct ArchiveFilter {
    std::optional<std::int32_t> ric;
    std::optional<std::int64_t> sinceMs;      // UTC, milliseconds since 1970
    std::optional<std::int64_t> frequencyHz;  // the radio channel's
    // Searched for in the page's text.
    std::optional<TextPattern> match;
    // Only the newest this many that pass, still handed over oldest first: a window's recent
    // history without reading the whole archive.
    std::optional<std::size_t> newest;
};

// Calls `each` for every page that passes, oldest first. Returns the reason when the archive
// cannot be read (missing, not a regular file, not a database, not an archive, newer than this
// program), or, after the pages, when a damaged write-ahead log has lost some. Hostile values
// come out sane: a position that is not a finite number of seconds reads as not known, numbers
// out of their range are clamped, a missing value reads as empty or 0.
std::optional<std::string> ReadArchive(const std::string& path, const ArchiveFilter& filter,
                                       const std::function<void(const ArchivedPage&)>& each);
