// The alias book as a CSV file, to move aliases between machines and from other programs: a
// header line naming the columns, then one RIC a line. Columns: ric, alias, colour, charset,
// announce (names matched whatever their case); PagerMon's capcode export is read too (address,
// alias, color; its other columns are passed over).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/alias_book.h"

// The book as CSV, CR LF line ends, RICs in order. A cell that a spreadsheet would take for a
// formula (starting with =, +, - or @) is written after an apostrophe.
std::string AliasesCsv(const AliasBook& book);

// Adds the file's entries to `book` (an entry replaces the one of its RIC); on a malformed file
// changes nothing and returns the sentence saying what is wrong and on which line.
std::optional<std::string> ReadAliasesCsv(std::string_view csv, AliasBook& book);
