// A page as the archive's row: the columns every write names, and their values bound in one place,
// so that an insert and the merge's update cannot drift apart.
#pragma once

#include <sqlite3.h>

#include "outputs/archived_page.h"

namespace archive {

// The columns, numbered ?1 to ?19 in this order.
inline constexpr const char* kRowColumns =
    "received_ms, baud, ric, function, type, text, corrected_bits, damaged, source, position,"
    " protocol, mode, cycle, frame, group_capcode, incomplete, frequency, station, stations";
inline constexpr int kRowValues = 19;

// Binds every column of `page`; a value not known goes in as NULL. The texts are bound without a
// copy: `page` must outlive the statement's next step.
void BindRow(sqlite3_stmt* statement, const ArchivedPage& page);

}  // namespace archive
