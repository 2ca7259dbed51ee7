// A page as the archive's row: the columns every write names, and their values bound in one place,
// so that an insert and the merge's update cannot drift apart.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "outputs/archived_page.h"

namespace archive {

// The columns, numbered ?1 to ?26 in this order.
inline constexpr const char* kRowColumns =
    "received_ms, baud, ric, function, type, text, corrected_bits, damaged, source, position,"
    " protocol, mode, cycle, frame, group_capcode, incomplete, frequency, charset, received_text,"
    " alias, alerts, highlight, repeats, channels, station, stations";
inline constexpr int kRowValues = 26;

// Binds every column of `page`; a value not known goes in as NULL. The texts are bound without a
// copy: `page` must outlive the statement's next step.
void BindRow(sqlite3_stmt* statement, const ArchivedPage& page);
// A text bound as its bytes, without a copy.
void BindText(sqlite3_stmt* statement, int index, const std::string& text);
// The channels as the archive keeps them: decimal Hz separated by spaces.
std::string ChannelList(const std::vector<std::int64_t>& channels);

}  // namespace archive
