// pelorand-cli's alias book: a CSV file given with --aliases, read before a run (pages are named
// and read in each RIC's charset), and the --import-aliases and --export-aliases that add a CSV
// file to it or write it out.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "common/alias_book.h"

// Reads the book at `path` into `book`; the sentence saying why it cannot.
std::optional<std::string> LoadAliasFile(const std::string& path, AliasBook& book);
// Adds the entries of the CSV file at `csvPath` to the book at `bookPath` (a missing book is
// created) and writes it back whole, or not at all. The sentence saying why it cannot.
std::optional<std::string> ImportAliases(const std::string& bookPath, const std::string& csvPath);
// Writes the book at `bookPath` to `csvPath`, "-" for `out`. The sentence saying why it cannot.
std::optional<std::string> ExportAliases(const std::string& bookPath, const std::string& csvPath,
                                         std::ostream& out);
