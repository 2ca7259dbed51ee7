// One archive fed by several stations: a page heard by more than one (or delivered twice by the
// broker) within the merge window becomes one row that lists every station and keeps the best
// copy: an undamaged one over a damaged one, then the one with fewer corrected bits. The row keeps
// its id, so that the web view's live stream and its pages of results see one page.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <string>

#include "outputs/archived_page.h"
#include "outputs/sqlite_handle.h"

// Whether two copies are one page heard twice, leaving their time aside: the same protocol, RIC,
// function, type and text; a damaged copy also stands for a page whose text differs from it in
// at most a quarter of its characters, or that it begins (a copy cut short), so that a damaged
// copy never becomes a row beside the clean one. Two clean copies with different texts are two
// pages.
bool SameHeardPage(const ArchivedPage& one, const ArchivedPage& other);

// Whether `copy` is the better one to keep than `kept`.
bool BetterCopy(const ArchivedPage& copy, const ArchivedPage& kept);

class StationMerge {
  public:
    enum class Outcome { kNew, kMerged, kFailed };

    // The statements on `db`; the reason when they cannot be prepared.
    std::optional<std::string> Prepare(sqlite3* db, std::chrono::milliseconds window);
    // Inside the writer's transaction: merges `page` into the row of the same page within the
    // window, if there is one. kNew: there is none, the caller inserts the page.
    Outcome Merge(const ArchivedPage& page);

  private:
    sqlite3* db_ = nullptr;
    std::chrono::milliseconds window_{0};
    SqliteStatement find_;
    SqliteStatement update_;
    SqliteStatement addStation_;
};
