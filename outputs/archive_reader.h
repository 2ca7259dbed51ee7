// Reading the archive back: the pages that pass a filter, oldest first. Opens the archive
// read-only; the filter's values are bound parameters, the pattern is matched here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/text_pattern.h"
#include "outputs/archived_page.h"

struct ArchiveFilter {
    std::optional<std::int32_t> ric;
    std::optional<std::int64_t> sinceMs;      // UTC, milliseconds since 1970
    std::optional<std::int64_t> frequencyHz;  // the radio channel's
    // Heard by this station (one of the row's stations).
    std::optional<std::string> station;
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

// A scan by the archive's row ids, for the web view: pages of results and the live stream, each
// row with its id. Only the time and id bounds and the RICs are looked up in SQL (bound values);
// the caller's `take` decides the rest and says whether the row counts toward `limit`.
struct ArchiveScan {
    std::vector<std::int32_t> rics;  // empty: any
    std::optional<std::int64_t> sinceMs;
    std::optional<std::int64_t> untilMs;
    std::optional<std::int64_t> afterId;
    std::optional<std::int64_t> beforeId;
    bool newestFirst = true;
    std::size_t limit = 100;
    // Rows looked at, and time spent, before the scan stops anyway: a search that finds little
    // cannot hold a request for long; the answer then says where to go on from.
    std::size_t maxScanned = 200000;
    std::optional<std::chrono::milliseconds> budget;
    // Looked for in the text before the row is read whole: a search skips the rest cheaply.
    const TextPattern* match = nullptr;
};

struct ArchiveScanEnd {
    // The id of the last row looked at (taken or not); nullopt when none was.
    std::optional<std::int64_t> lastId;
    // No row is left past lastId.
    bool exhausted = true;
};

// The newest row's id, 0 for an empty archive, or the reason it cannot be read.
std::optional<std::string> NewestArchiveId(const std::string& path, std::int64_t& id);

std::optional<std::string> ScanArchive(
    const std::string& path, const ArchiveScan& scan,
    const std::function<bool(std::int64_t id, const ArchivedPage&)>& take, ArchiveScanEnd& end);
