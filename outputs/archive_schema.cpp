#include "outputs/archive_schema.h"

#include <array>

#include "outputs/sqlite_handle.h"

namespace archive {
namespace {

// Step n brings version n - 1 to version n.
constexpr std::array<const char*, kSchemaVersion> kSteps = {
    "CREATE TABLE pages ("
    " id INTEGER PRIMARY KEY,"
    " received_ms INTEGER NOT NULL,"  // UTC, milliseconds since 1970
    " baud INTEGER NOT NULL,"
    " ric INTEGER NOT NULL,"
    " function INTEGER NOT NULL,"
    " type TEXT NOT NULL,"
    " text TEXT NOT NULL,"
    " corrected_bits INTEGER NOT NULL,"
    " damaged INTEGER NOT NULL);",

    "ALTER TABLE pages ADD COLUMN source TEXT;"
    "ALTER TABLE pages ADD COLUMN position REAL;"
    "CREATE INDEX pages_by_time ON pages(received_ms);"
    "CREATE INDEX pages_by_ric ON pages(ric, received_ms);",

    // A constant default fills the column of the pages already there without rewriting them.
    "ALTER TABLE pages ADD COLUMN protocol TEXT NOT NULL DEFAULT 'pocsag';"
    "ALTER TABLE pages ADD COLUMN mode TEXT;"
    "ALTER TABLE pages ADD COLUMN cycle INTEGER;"
    "ALTER TABLE pages ADD COLUMN frame INTEGER;"
    "ALTER TABLE pages ADD COLUMN group_capcode INTEGER;"
    "ALTER TABLE pages ADD COLUMN incomplete INTEGER;",

    // NULL for a page from audio, whose channel is not known.
    "ALTER TABLE pages ADD COLUMN frequency INTEGER;",

    // NULL where the page had none; the alert names are kept one after the other, each ended by
    // a unit separator, and the channels as decimal Hz separated by spaces.
    "ALTER TABLE pages ADD COLUMN charset TEXT;"
    "ALTER TABLE pages ADD COLUMN received_text TEXT;"
    "ALTER TABLE pages ADD COLUMN alias TEXT;"
    "ALTER TABLE pages ADD COLUMN alerts TEXT;"
    "ALTER TABLE pages ADD COLUMN highlight TEXT;"
    "ALTER TABLE pages ADD COLUMN repeats INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE pages ADD COLUMN channels TEXT;",

    // NULL for a page from before stations were named. `stations` is comma-separated, as a
    // station's name never holds a comma.
    "ALTER TABLE pages ADD COLUMN station TEXT;"
    "ALTER TABLE pages ADD COLUMN stations TEXT;",
};

bool Execute(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

std::optional<int> SchemaVersion(sqlite3* db, std::string& error) {
    const SqliteStatement statement = Prepare(db, "PRAGMA user_version");
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) {
        error = SqliteError(db);
        return std::nullopt;
    }
    return sqlite3_column_int(statement.get(), 0);
}

std::optional<std::string> Upgrade(sqlite3* db, int target) {
    std::string error;
    const std::optional<int> version = SchemaVersion(db, error);
    if (!version) return error;
    if (*version > kSchemaVersion) {
        return "written by a newer Pelorand (archive version " + std::to_string(*version) + ")";
    }
    for (int next = *version + 1; next <= target; ++next) {
        // IMMEDIATE takes the write lock first, so that two programs upgrading at once wait for
        // each other; the version is read again inside, as the other one may have done the step.
        if (!Execute(db, "BEGIN IMMEDIATE")) return SqliteError(db);
        const std::optional<int> now = SchemaVersion(db, error);
        const bool done = now && *now >= next;
        if (!now || (!done && (!Execute(db, kSteps[static_cast<std::size_t>(next - 1)]) ||
                               !Execute(db, "PRAGMA user_version = " + std::to_string(next))))) {
            error = now ? SqliteError(db) : error;
            Execute(db, "ROLLBACK");
            return error;
        }
        if (!Execute(db, "COMMIT")) {
            error = SqliteError(db);
            Execute(db, "ROLLBACK");
            return error;
        }
    }
    return std::nullopt;
}

}  // namespace archive
