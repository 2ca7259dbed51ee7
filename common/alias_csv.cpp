#include "common/alias_csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "common/national_charset.h"

namespace {

constexpr std::int32_t kMaxRic = 999999999;  // a FLEX capcode's nine digits

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

bool FormulaLeading(std::string_view cell) {
    return !cell.empty() && std::string_view("=+-@").find(cell.front()) != std::string_view::npos;
}

// A formula-leading cell after any number of apostrophes: written after one more, and read
// without one, so that a cell that began with an apostrophe comes back as it was.
bool Guarded(std::string_view cell) {
    const std::size_t quotes = cell.find_first_not_of('\'');
    return quotes != std::string_view::npos && FormulaLeading(cell.substr(quotes));
}

std::string CsvCell(std::string_view text) {
    std::string cell = Guarded(text) ? "'" + std::string(text) : std::string(text);
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (const char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted += '"';
}

// One record of the file and the line it starts on.
struct Row {
    int line = 0;
    std::vector<std::string> cells;
};

// Splits the file into records: quoted cells may hold commas, doubled quotes and line ends.
std::optional<std::string> SplitRows(std::string_view csv, std::vector<Row>& rows) {
    if (csv.starts_with("\xEF\xBB\xBF")) csv.remove_prefix(3);
    int line = 1;
    std::size_t i = 0;
    while (i < csv.size()) {
        Row row{line, {}};
        std::string cell;
        bool ended = false;
        while (!ended) {
            if (i < csv.size() && csv[i] == '"') {
                const int opened = line;
                ++i;
                for (;;) {
                    if (i >= csv.size())
                        return "line " + std::to_string(opened) +
                               " opens a quote that is not closed";
                    if (csv[i] == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
                        cell += '"';
                        i += 2;
                    } else if (csv[i] == '"') {
                        ++i;
                        break;
                    } else {
                        if (csv[i] == '\n') ++line;
                        cell += csv[i++];
                    }
                }
                if (i < csv.size() && csv[i] != ',' && csv[i] != '\r' && csv[i] != '\n')
                    return "line " + std::to_string(line) + " has text after a closing quote";
            } else {
                while (i < csv.size() && csv[i] != ',' && csv[i] != '\r' && csv[i] != '\n') {
                    if (csv[i] == '"')
                        return "line " + std::to_string(line) + " has a quote inside a cell";
                    cell += csv[i++];
                }
            }
            row.cells.push_back(std::move(cell));
            cell.clear();
            if (i < csv.size() && csv[i] == ',') {
                ++i;
                continue;
            }
            if (i < csv.size() && csv[i] == '\r') ++i;
            if (i < csv.size() && csv[i] == '\n') ++i;
            ++line;
            ended = true;
        }
        const bool blank = row.cells.size() == 1 && row.cells[0].empty();
        if (!blank) rows.push_back(std::move(row));
    }
    return std::nullopt;
}

enum Column { kRic, kAlias, kColour, kCharset, kAnnounce, kColumns };

std::optional<Column> ColumnOf(std::string_view name) {
    const std::string lower = Lower(name);
    if (lower == "ric" || lower == "address" || lower == "capcode") return kRic;
    if (lower == "alias" || lower == "name") return kAlias;
    if (lower == "colour" || lower == "color") return kColour;
    if (lower == "charset") return kCharset;
    if (lower == "announce") return kAnnounce;
    return std::nullopt;
}

// PagerMon gives its colours by the names of the web's basic colours.
std::optional<std::string> ColourValue(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kNames = {{
        {"black", "#000000"},
        {"silver", "#c0c0c0"},
        {"gray", "#808080"},
        {"white", "#ffffff"},
        {"maroon", "#800000"},
        {"red", "#ff0000"},
        {"purple", "#800080"},
        {"fuchsia", "#ff00ff"},
        {"green", "#008000"},
        {"lime", "#00ff00"},
        {"olive", "#808000"},
        {"yellow", "#ffff00"},
        {"navy", "#000080"},
        {"blue", "#0000ff"},
        {"teal", "#008080"},
        {"aqua", "#00ffff"},
    }};
    const std::string lower = Lower(text);
    if (lower.empty()) return lower;
    for (const auto& [name, hex] : kNames) {
        if (lower == name) return std::string(hex);
    }
    const bool hex = lower.size() == 7 && lower[0] == '#' &&
                     lower.find_first_not_of("0123456789abcdef", 1) == std::string::npos;
    if (hex) return lower;
    return std::nullopt;
}

std::optional<bool> FlagValue(std::string_view text) {
    const std::string lower = Lower(text);
    if (lower.empty() || lower == "0" || lower == "no" || lower == "false") return false;
    if (lower == "1" || lower == "yes" || lower == "true") return true;
    return std::nullopt;
}

// What a cell exported after an apostrophe held.
std::string Unguarded(std::string cell) {
    if (cell.starts_with('\'') && Guarded(cell)) cell.erase(0, 1);
    return cell;
}

std::optional<std::string> ReadRow(const Row& row, const std::array<int, kColumns>& at,
                                   AliasBook& book) {
    const std::string where = "line " + std::to_string(row.line);
    const auto cell = [&](Column column) {
        return at[column] < 0 ? std::string() : Unguarded(row.cells[std::size_t(at[column])]);
    };
    const std::string ricText = cell(kRic);
    std::int32_t ric = -1;
    const auto [end, error] = std::from_chars(ricText.data(), ricText.data() + ricText.size(), ric);
    if (ricText.empty() || error != std::errc() || end != ricText.data() + ricText.size() ||
        ric < 0 || ric > kMaxRic)
        return where + ": the RIC \"" + ricText + "\" is not a number from 0 to 999999999";
    AliasEntry entry;
    entry.name = cell(kAlias);
    const auto colour = ColourValue(cell(kColour));
    if (!colour)
        return where + ": the colour \"" + cell(kColour) +
               "\" is not #rrggbb or a basic colour name";
    entry.colour = *colour;
    entry.charset = Lower(cell(kCharset));
    if (!entry.charset.empty() && FindCharset(entry.charset) == nullptr)
        return where + ": the charset \"" + cell(kCharset) + "\" is not one of " + CharsetCodes();
    const auto announce = FlagValue(cell(kAnnounce));
    if (!announce) return where + ": announce \"" + cell(kAnnounce) + "\" is not 1, 0, yes or no";
    entry.announce = *announce;
    book.Set(ric, std::move(entry));
    return std::nullopt;
}

std::string Columns(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " column" : " columns");
}

}  // namespace

std::string AliasesCsv(const AliasBook& book) {
    std::string csv = "ric,alias,colour,charset,announce\r\n";
    for (const auto& [ric, entry] : book.entries()) {
        csv += std::to_string(ric) + ',' + CsvCell(entry.name) + ',' + CsvCell(entry.colour) + ',' +
               CsvCell(entry.charset) + ',' + (entry.announce ? "1" : "0") + "\r\n";
    }
    return csv;
}

std::optional<std::string> ReadAliasesCsv(std::string_view csv, AliasBook& book) {
    std::vector<Row> rows;
    if (auto problem = SplitRows(csv, rows)) return "The alias file's " + *problem + ".";
    if (rows.empty()) return "The alias file is empty: it needs a header line naming its columns.";
    std::array<int, kColumns> at;
    at.fill(-1);
    const Row& header = rows.front();
    for (std::size_t i = 0; i < header.cells.size(); ++i) {
        const auto column = ColumnOf(header.cells[i]);
        if (!column) continue;
        if (at[*column] >= 0)
            return "The alias file's header (line " + std::to_string(header.line) +
                   ") names the column \"" + header.cells[i] + "\" twice.";
        at[*column] = static_cast<int>(i);
    }
    if (at[kRic] < 0)
        return "The alias file's header (line " + std::to_string(header.line) +
               ") has no RIC column (ric, address or capcode).";
    AliasBook read = book;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (row.cells.size() != header.cells.size())
            return "The alias file's line " + std::to_string(row.line) + " has " +
                   Columns(row.cells.size()) + " where its header has " +
                   Columns(header.cells.size()) + ".";
        if (auto problem = ReadRow(row, at, read)) return "The alias file's " + *problem + ".";
    }
    book = std::move(read);
    return std::nullopt;
}
