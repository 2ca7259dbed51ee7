#include "outputs/archive_reader.h"

#include <vector>

#include "outputs/archive_schema.h"
#include "outputs/sqlite_handle.h"

namespace {

// Version 1 archives have no source and no position: they read as unknown.
constexpr const char* kSelectV1 =
    "SELECT received_ms, baud, ric, function, type, text, corrected_bits, damaged, NULL, NULL FROM "
    "pages"
    " WHERE (?1 IS NULL OR ric = ?1) AND (?2 IS NULL OR received_ms >= ?2) ORDER BY received_ms, "
    "id";
constexpr const char* kSelect =
    "SELECT received_ms, baud, ric, function, type, text, corrected_bits, damaged, source, "
    "position FROM pages"
    " WHERE (?1 IS NULL OR ric = ?1) AND (?2 IS NULL OR received_ms >= ?2) ORDER BY received_ms, "
    "id";
// Newest first, for a listing of the newest few: the index on the time stops the scan early.
constexpr const char* kSelectNewestV1 =
    "SELECT received_ms, baud, ric, function, type, text, corrected_bits, damaged, NULL, NULL FROM "
    "pages"
    " WHERE (?1 IS NULL OR ric = ?1) AND (?2 IS NULL OR received_ms >= ?2) ORDER BY received_ms "
    "DESC, id DESC";
constexpr const char* kSelectNewest =
    "SELECT received_ms, baud, ric, function, type, text, corrected_bits, damaged, source, "
    "position FROM pages"
    " WHERE (?1 IS NULL OR ric = ?1) AND (?2 IS NULL OR received_ms >= ?2) ORDER BY received_ms "
    "DESC, id DESC";

std::string Column(sqlite3_stmt* statement, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return text != nullptr
               ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)))
               : std::string();
}

ArchivedPage Row(sqlite3_stmt* statement) {
    ArchivedPage page;
    page.receivedMs = sqlite3_column_int64(statement, 0);
    page.bitRate = sqlite3_column_int(statement, 1);
    page.ric = sqlite3_column_int(statement, 2);
    page.function = sqlite3_column_int(statement, 3);
    page.type = Column(statement, 4);
    page.text = Column(statement, 5);
    page.correctedBits = sqlite3_column_int(statement, 6);
    page.damaged = sqlite3_column_int(statement, 7) != 0;
    page.source = Column(statement, 8);
    page.position = sqlite3_column_type(statement, 9) == SQLITE_NULL
                        ? -1.0
                        : sqlite3_column_double(statement, 9);
    return page;
}

}  // namespace

std::optional<std::string> ReadArchive(const std::string& path, const ArchiveFilter& filter,
                                       const std::function<void(const ArchivedPage&)>& each) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const SqliteDb db(raw);
    if (opened != SQLITE_OK) return SqliteError(db.get());
    sqlite3_busy_timeout(db.get(), 5000);
    std::string error;
    const std::optional<int> version = archive::SchemaVersion(db.get(), error);
    if (!version) return error;
    if (*version == 0) return "not a Pelorand archive";
    if (*version > archive::kSchemaVersion) {
        return "written by a newer Pelorand (archive version " + std::to_string(*version) + ")";
    }
    const bool newest = filter.newest.has_value();
    const char* sql =
        *version == 1 ? (newest ? kSelectNewestV1 : kSelectV1) : (newest ? kSelectNewest : kSelect);
    const SqliteStatement select = Prepare(db.get(), sql);
    if (!select) return SqliteError(db.get());
    if (filter.ric) sqlite3_bind_int(select.get(), 1, *filter.ric);
    if (filter.sinceMs) sqlite3_bind_int64(select.get(), 2, *filter.sinceMs);
    std::vector<ArchivedPage> latest;
    int step = SQLITE_ROW;
    while ((!newest || latest.size() < *filter.newest) &&
           (step = sqlite3_step(select.get())) == SQLITE_ROW) {
        ArchivedPage page = Row(select.get());
        if (filter.match && !filter.match->FoundIn(page.text)) continue;
        if (newest) {
            latest.push_back(std::move(page));
        } else {
            each(page);
        }
    }
    if (step != SQLITE_DONE && step != SQLITE_ROW) return SqliteError(db.get());
    for (auto page = latest.rbegin(); page != latest.rend(); ++page) each(*page);
    return std::nullopt;
}
