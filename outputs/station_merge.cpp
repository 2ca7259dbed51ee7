#include "outputs/station_merge.h"

#include <algorithm>

#include "common/station_name.h"
#include "outputs/page_row.h"

namespace {

// The rows that may be the same page: by the index on RIC and time, the newest first. More than
// a few copies of one RIC's pages within a window are not looked at.
constexpr const char* kFind =
    "SELECT id, text, damaged, corrected_bits, station, stations FROM pages"
    " WHERE ric = ?1 AND received_ms BETWEEN ?2 AND ?3 AND function = ?4 AND protocol = ?5"
    " AND type = ?6 ORDER BY received_ms DESC, id DESC LIMIT 32";
constexpr const char* kAddStation = "UPDATE pages SET stations = ?1 WHERE id = ?2";

std::string UpdateSql() {
    std::string sql = "UPDATE pages SET (";
    sql += archive::kRowColumns;
    sql += ") = (";
    for (int i = 1; i <= archive::kRowValues; ++i) sql += (i > 1 ? ",?" : "?") + std::to_string(i);
    return sql + ") WHERE id = ?" + std::to_string(archive::kRowValues + 1);
}

std::string Text(sqlite3_stmt* statement, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return text != nullptr
               ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)))
               : std::string();
}

bool CloseTexts(const std::string& one, const std::string& other) {
    const std::string& shorter = one.size() <= other.size() ? one : other;
    const std::string& longer = one.size() <= other.size() ? other : one;
    if (shorter.size() != longer.size())
        return !shorter.empty() && 2 * shorter.size() >= longer.size() &&
               longer.starts_with(shorter);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < one.size(); ++i) differing += one[i] != other[i] ? 1 : 0;
    return 4 * differing <= one.size();
}

}  // namespace

bool SameHeardPage(const ArchivedPage& one, const ArchivedPage& other) {
    if (one.protocol != other.protocol || one.ric != other.ric || one.function != other.function ||
        one.type != other.type)
        return false;
    if (one.text == other.text) return true;
    return (one.damaged || other.damaged) && CloseTexts(one.text, other.text);
}

bool BetterCopy(const ArchivedPage& copy, const ArchivedPage& kept) {
    if (copy.damaged != kept.damaged) return !copy.damaged;
    return copy.correctedBits < kept.correctedBits;
}

std::optional<std::string> StationMerge::Prepare(sqlite3* db, std::chrono::milliseconds window) {
    db_ = db;
    window_ = window;
    find_ = ::Prepare(db, kFind);
    update_ = ::Prepare(db, UpdateSql().c_str());
    addStation_ = ::Prepare(db, kAddStation);
    if (!find_ || !update_ || !addStation_) return SqliteError(db);
    return std::nullopt;
}

StationMerge::Outcome StationMerge::Merge(const ArchivedPage& page) {
    sqlite3_stmt* find = find_.get();
    sqlite3_reset(find);
    sqlite3_bind_int(find, 1, page.ric);
    sqlite3_bind_int64(find, 2, page.receivedMs - window_.count());
    sqlite3_bind_int64(find, 3, page.receivedMs + window_.count());
    sqlite3_bind_int(find, 4, page.function);
    sqlite3_bind_text(find, 5, page.protocol == Protocol::kFlex ? "flex" : "pocsag", -1,
                      SQLITE_STATIC);
    sqlite3_bind_text(find, 6, page.type.data(), static_cast<int>(page.type.size()), SQLITE_STATIC);
    std::optional<std::int64_t> id;
    ArchivedPage kept = page;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(find)) == SQLITE_ROW) {
        kept.text = Text(find, 1);
        kept.damaged = sqlite3_column_int(find, 2) != 0;
        kept.correctedBits = sqlite3_column_int(find, 3);
        if (!SameHeardPage(page, kept)) continue;
        id = sqlite3_column_int64(find, 0);
        kept.station = Text(find, 4);
        kept.stations = Text(find, 5);
        break;
    }
    sqlite3_reset(find);
    if (step != SQLITE_ROW && step != SQLITE_DONE) return Outcome::kFailed;
    if (!id) return Outcome::kNew;
    const std::string stations =
        WithStation(kept.stations.empty() ? kept.station : kept.stations, page.station);
    if (BetterCopy(page, kept)) {
        // The better copy's station goes first, as the row's station is the kept copy's.
        ArchivedPage better = page;
        better.stations = page.station;
        for (std::string_view rest = stations; !rest.empty();) {
            const std::size_t comma = std::min(rest.find(','), rest.size());
            better.stations = WithStation(better.stations, rest.substr(0, comma));
            rest.remove_prefix(std::min(comma + 1, rest.size()));
        }
        sqlite3_stmt* update = update_.get();
        sqlite3_reset(update);
        archive::BindRow(update, better);
        sqlite3_bind_int64(update, archive::kRowValues + 1, *id);
        const int done = sqlite3_step(update);
        sqlite3_reset(update);
        return done == SQLITE_DONE ? Outcome::kMerged : Outcome::kFailed;
    }
    if (stations == kept.stations) return Outcome::kMerged;
    sqlite3_stmt* add = addStation_.get();
    sqlite3_reset(add);
    sqlite3_bind_text(add, 1, stations.data(), static_cast<int>(stations.size()), SQLITE_STATIC);
    sqlite3_bind_int64(add, 2, *id);
    const int done = sqlite3_step(add);
    sqlite3_reset(add);
    return done == SQLITE_DONE ? Outcome::kMerged : Outcome::kFailed;
}
