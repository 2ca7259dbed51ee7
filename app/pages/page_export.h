// The pages table out to files that other programs read. CSV: one header line, then one line per
// page, fields quoted where they must be (RFC 4180); FLEX pages' fields in columns of their own.
// JSON: an array of the records pelorand-cli --json writes, each with "alias" added when its RIC
// has one. Times in both are UTC.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "outputs/archived_page.h"

class Aliases;

std::string PagesCsv(const std::vector<const ArchivedPage*>& pages, const Aliases& aliases);
std::string PagesJson(const std::vector<const ArchivedPage*>& pages, const Aliases& aliases);
// Writes the whole file or leaves what was there; the reason when it cannot.
std::optional<QString> WriteExport(const QString& path, const std::string& contents);
