#include "outputs/archive_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "outputs/archive_files.h"
#include "outputs/archive_schema.h"
#include "outputs/sqlite_handle.h"

namespace {

// The columns by the archive's version: what an older archive lacks reads as not known.
constexpr const char* kColumnsV1 =
    "received_ms, baud, ric, function, type, text, corrected_bits, damaged, NULL, NULL, NULL, NULL,"
    " NULL, NULL, NULL, NULL, NULL";
constexpr const char* kColumnsV2 =
    "received_ms, baud, ric, function, type, text, corrected_bits, damaged, source, position, NULL,"
    " NULL, NULL, NULL, NULL, NULL, NULL";
constexpr const char* kColumnsV3 =
    "received_ms, baud, ric, function, type, text, corrected_bits, damaged, source, position,"
    " protocol, mode, cycle, frame, group_capcode, incomplete, NULL";
constexpr const char* kColumnsV4 =
    "received_ms, baud, ric, function, type, text, corrected_bits, damaged, source, position,"
    " protocol, mode, cycle, frame, group_capcode, incomplete, frequency";
constexpr const char* kAddedNone = ", NULL, NULL, NULL, NULL, NULL, 0, NULL";
constexpr const char* kAdded =
    ", charset, received_text, alias, alerts, highlight, repeats, channels";
constexpr const char* kStationsNone = ", NULL, NULL";
constexpr const char* kStations = ", station, stations";
// The row id follows the columns in a scan.
constexpr int kIdColumn = 26;

std::string Columns(int version) {
    const char* first = version == 1   ? kColumnsV1
                        : version == 2 ? kColumnsV2
                        : version == 3 ? kColumnsV3
                                       : kColumnsV4;
    return std::string(first) + (version < 5 ? kAddedNone : kAdded) +
           (version < 6 ? kStationsNone : kStations);
}

constexpr const char* kWhere =
    " FROM pages WHERE (?1 IS NULL OR ric = ?1) AND (?2 IS NULL OR received_ms >= ?2)";
// An archive from before frequencies were kept has no page of a chosen frequency, nor one from
// before stations were named a page of a chosen station.
constexpr const char* kFrequencyBefore4 = " AND ?3 IS NULL";
constexpr const char* kFrequency = " AND (?3 IS NULL OR frequency = ?3)";
constexpr const char* kStationBefore6 = " AND ?4 IS NULL";
// A whole name among the comma-separated ones; instr, unlike LIKE, has no wildcards to escape.
constexpr const char* kStation =
    " AND (?4 IS NULL OR instr(',' || stations || ',', ',' || ?4 || ',') > 0)";
// Newest first, for a listing of the newest few: the index on the time stops the scan early.
constexpr const char* kOldestFirst = " ORDER BY received_ms, id";
constexpr const char* kNewestFirst = " ORDER BY received_ms DESC, id DESC";

std::string SelectSql(int version, bool newest) {
    return "SELECT " + Columns(version) + kWhere + (version < 4 ? kFrequencyBefore4 : kFrequency) +
           (version < 6 ? kStationBefore6 : kStation) + (newest ? kNewestFirst : kOldestFirst);
}

std::string Column(sqlite3_stmt* statement, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return text != nullptr
               ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)))
               : std::string();
}

std::string_view TextView(sqlite3_stmt* statement, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return text != nullptr
               ? std::string_view(text,
                                  static_cast<std::size_t>(sqlite3_column_bytes(statement, index)))
               : std::string_view();
}

// Another program may have written anything into an archive: every value is read as its type
// allows and brought into the range the formatters take. A number that is not one reads as 0.
std::int64_t Integer(sqlite3_stmt* statement, int index, std::int64_t low, std::int64_t high) {
    const int type = sqlite3_column_type(statement, index);
    if (type == SQLITE_FLOAT) {
        const double value = sqlite3_column_double(statement, index);
        if (std::isnan(value)) return 0;
        if (value <= static_cast<double>(low)) return low;
        if (value >= static_cast<double>(high)) return high;
        return static_cast<std::int64_t>(value);
    }
    if (type != SQLITE_INTEGER) return 0;
    return std::clamp<std::int64_t>(sqlite3_column_int64(statement, index), low, high);
}

std::int32_t Int32(sqlite3_stmt* statement, int index) {
    return static_cast<std::int32_t>(Integer(statement, index,
                                             std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max()));
}

// A FLEX cycle or frame number from 0 to `high`; -1, as the decoder gives it, when not known.
std::int32_t FrameNumber(sqlite3_stmt* statement, int index, std::int64_t high) {
    if (sqlite3_column_type(statement, index) == SQLITE_NULL) return -1;
    return static_cast<std::int32_t>(Integer(statement, index, -1, high));
}

// The clock's range: a time past it would overflow on the way to a time point.
constexpr std::int64_t kLatestMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::duration::max())
                                       .count() -
                                   1;

// Seconds into a recording; anything but a finite number from 0 to about three centuries of
// recording reads as not known.
double Position(sqlite3_stmt* statement, int index) {
    constexpr double kLongest = 1e10;
    const int type = sqlite3_column_type(statement, index);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return -1.0;
    const double value = sqlite3_column_double(statement, index);
    return std::isfinite(value) && value >= 0.0 && value <= kLongest ? value : -1.0;
}

// The alert names, each ended by a unit separator, as the archive writes them.
std::vector<std::string> AlertNames(const std::string& joined) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t end = joined.find('\x1f'); end != std::string::npos;
         start = end + 1, end = joined.find('\x1f', start))
        names.push_back(joined.substr(start, end - start));
    if (start < joined.size()) names.push_back(joined.substr(start));
    return names;
}

// Decimal Hz separated by spaces; anything else in the list is left out.
std::vector<std::int64_t> Channels(const std::string& list) {
    std::vector<std::int64_t> channels;
    const char* at = list.data();
    const char* const end = at + list.size();
    while (at < end) {
        std::int64_t hz = 0;
        const auto [next, error] = std::from_chars(at, end, hz);
        if (error == std::errc() && hz >= 0) channels.push_back(hz);
        at = next == at ? at + 1 : next;
        // At most as many as a page could come on: a hostile list cannot grow the row.
        if (channels.size() >= 64) break;
    }
    return channels;
}

// The colour as the table takes it, or none.
std::string Colour(const std::string& text) {
    if (text.size() != 7 || text[0] != '#') return {};
    for (std::size_t i = 1; i < text.size(); ++i)
        if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) return {};
    return text;
}

void AddedColumns(sqlite3_stmt* statement, ArchivedPage& page) {
    page.charset = Column(statement, 17);
    page.receivedText = Column(statement, 18);
    page.alias = Column(statement, 19);
    page.alerts = AlertNames(Column(statement, 20));
    page.highlight = Colour(Column(statement, 21));
    page.repeats = Int32(statement, 22);
    if (page.repeats < 0) page.repeats = 0;
    page.channelsHz = Channels(Column(statement, 23));
}

ArchivedPage Row(sqlite3_stmt* statement) {
    ArchivedPage page;
    page.receivedMs = Integer(statement, 0, -kLatestMs, kLatestMs);
    page.bitRate = Int32(statement, 1);
    page.ric = Int32(statement, 2);
    page.function = Int32(statement, 3);
    page.type = Column(statement, 4);
    page.text = Column(statement, 5);
    page.correctedBits = Int32(statement, 6);
    page.damaged = Integer(statement, 7, 0, 1) != 0;
    page.source = Column(statement, 8);
    page.position = Position(statement, 9);
    // Up to 1 THz: anything beyond is no radio channel, and a negative one is not known.
    page.frequencyHz = Integer(statement, 16, 0, 1'000'000'000'000);
    AddedColumns(statement, page);
    page.station = Column(statement, 24);
    page.stations = Column(statement, 25);
    if (Column(statement, 10) != "flex") return page;
    page.protocol = Protocol::kFlex;
    page.mode = Column(statement, 11);
    page.cycle = FrameNumber(statement, 12, 14);
    page.frame = FrameNumber(statement, 13, 127);
    page.group = Int32(statement, 14);
    if (page.group < 0) page.group = 0;
    page.incomplete = Integer(statement, 15, 0, 1) != 0;
    return page;
}

// Read-only, or where that fails for want of the log's index file (a folder the user cannot
// write, without the file) and no log or journal holds anything: the archive file alone,
// immutable.
std::optional<std::string> OpenForReading(const std::string& path, SqliteDb& db,
                                          std::optional<int>& version) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    db.reset(raw);
    if (opened != SQLITE_OK) return SqliteError(db.get());
    sqlite3_busy_timeout(db.get(), 5000);
    std::string error;
    version = archive::SchemaVersion(db.get(), error);
    if (version) return std::nullopt;
    const int code = sqlite3_errcode(db.get()) & 0xff;
    if ((code != SQLITE_READONLY && code != SQLITE_CANTOPEN) || archive::HasJournalContent(path))
        return error;
    raw = nullptr;
    const int reopened = sqlite3_open_v2(archive::ImmutableUri(path).c_str(), &raw,
                                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    SqliteDb immutable(raw);
    if (reopened != SQLITE_OK) return error;
    std::string second;
    version = archive::SchemaVersion(immutable.get(), second);
    if (!version) return error;
    db = std::move(immutable);
    return std::nullopt;
}

// Opens a readable archive of a version this program reads.
std::optional<std::string> OpenArchive(const std::string& path, SqliteDb& db, int& version) {
    if (auto reason = archive::NotARegularFile(path)) return reason;
    std::optional<int> found;
    if (auto failure = OpenForReading(path, db, found)) return failure;
    if (*found == 0) return "not a Pelorand archive";
    if (*found > archive::kSchemaVersion) {
        return "written by a newer Pelorand (archive version " + std::to_string(*found) + ")";
    }
    version = *found;
    return std::nullopt;
}

// Only placeholders go into the text; every value is bound.
std::string ScanSql(int version, const ArchiveScan& scan) {
    std::string sql = "SELECT " + Columns(version) +
                      ", id FROM pages WHERE (?1 IS NULL OR received_ms >= ?1)"
                      " AND (?2 IS NULL OR received_ms <= ?2) AND (?3 IS NULL OR id > ?3)"
                      " AND (?4 IS NULL OR id < ?4)";
    if (!scan.rics.empty()) {
        sql += " AND ric IN (";
        for (std::size_t i = 0; i < scan.rics.size(); ++i) sql += i == 0 ? "?" : ",?";
        sql += ")";
    }
    return sql + (scan.newestFirst ? " ORDER BY id DESC" : " ORDER BY id");
}

void BindStation(sqlite3_stmt* statement, const std::string& station) {
    sqlite3_bind_text(statement, 4, station.data(), static_cast<int>(station.size()),
                      SQLITE_STATIC);
}

void BindOptional(sqlite3_stmt* statement, int index, const std::optional<std::int64_t>& value) {
    if (value) sqlite3_bind_int64(statement, index, *value);
}

}  // namespace

std::optional<std::string> NewestArchiveId(const std::string& path, std::int64_t& id) {
    SqliteDb db;
    int version = 0;
    if (auto failure = OpenArchive(path, db, version)) return failure;
    const SqliteStatement select = Prepare(db.get(), "SELECT COALESCE(MAX(id), 0) FROM pages");
    if (!select || sqlite3_step(select.get()) != SQLITE_ROW) return SqliteError(db.get());
    id = sqlite3_column_int64(select.get(), 0);
    return std::nullopt;
}

std::optional<std::string> ScanArchive(
    const std::string& path, const ArchiveScan& scan,
    const std::function<bool(std::int64_t id, const ArchivedPage&)>& take, ArchiveScanEnd& end) {
    end = {};
    SqliteDb db;
    int version = 0;
    if (auto failure = OpenArchive(path, db, version)) return failure;
    const SqliteStatement select = Prepare(db.get(), ScanSql(version, scan).c_str());
    if (!select) return SqliteError(db.get());
    BindOptional(select.get(), 1, scan.sinceMs);
    BindOptional(select.get(), 2, scan.untilMs);
    BindOptional(select.get(), 3, scan.afterId);
    BindOptional(select.get(), 4, scan.beforeId);
    for (std::size_t i = 0; i < scan.rics.size(); ++i)
        sqlite3_bind_int(select.get(), static_cast<int>(i) + 5, scan.rics[i]);
    std::size_t taken = 0;
    std::size_t scanned = 0;
    int step = SQLITE_DONE;
    // Without a budget there is no deadline (a far one would overflow the clock's nanoseconds).
    const auto started = std::chrono::steady_clock::now();
    while (taken < scan.limit && scanned < scan.maxScanned &&
           (step = sqlite3_step(select.get())) == SQLITE_ROW) {
        ++scanned;
        const std::int64_t id = sqlite3_column_int64(select.get(), kIdColumn);
        end.lastId = id;
        if (scan.match == nullptr || scan.match->FoundIn(TextView(select.get(), 5))) {
            if (take(id, Row(select.get()))) ++taken;
        }
        // The clock is read once every so many rows: it costs more than a row.
        if (scan.budget && scanned % 512 == 0 &&
            std::chrono::steady_clock::now() - started > *scan.budget)
            break;
    }
    if (step != SQLITE_DONE && step != SQLITE_ROW) return SqliteError(db.get());
    end.exhausted = step == SQLITE_DONE;
    return std::nullopt;
}

std::optional<std::string> ReadArchive(const std::string& path, const ArchiveFilter& filter,
                                       const std::function<void(const ArchivedPage&)>& each) {
    // A named pipe would hold the open for ever, a device is no archive.
    if (auto reason = archive::NotARegularFile(path)) return reason;
    // Looked at before and after the listing, and said only when the same both times: a writer
    // halfway through a commit looks damaged for a moment and is not.
    const std::optional<std::uint64_t> damagedBefore = archive::UnreadableLogBytes(path);
    SqliteDb db;
    std::optional<int> version;
    if (auto failure = OpenForReading(path, db, version)) return failure;
    if (*version == 0) return "not a Pelorand archive";
    if (*version > archive::kSchemaVersion) {
        return "written by a newer Pelorand (archive version " + std::to_string(*version) + ")";
    }
    const bool newest = filter.newest.has_value();
    const SqliteStatement select = Prepare(db.get(), SelectSql(*version, newest).c_str());
    if (!select) return SqliteError(db.get());
    if (filter.ric) sqlite3_bind_int(select.get(), 1, *filter.ric);
    if (filter.sinceMs) sqlite3_bind_int64(select.get(), 2, *filter.sinceMs);
    if (filter.frequencyHz) sqlite3_bind_int64(select.get(), 3, *filter.frequencyHz);
    if (filter.station) BindStation(select.get(), *filter.station);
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
    if (damagedBefore && archive::UnreadableLogBytes(path) == damagedBefore)
        return archive::DamagedLogReason(*damagedBefore);
    return std::nullopt;
}
