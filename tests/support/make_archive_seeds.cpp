// pelorand-make-archive-seeds DIR: writes the seed corpus of the archive reader's fuzzer, in its
// input layout (a flags byte; with bit 0 the archive file's length in three bytes, the file, then
// its write-ahead log): archives of both versions, one whose pages are still in the log, one with
// odd values in its rows. Small pages (512 bytes) keep the seeds small.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "outputs/archive_schema.h"
#include "outputs/sqlite_handle.h"

namespace {

std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool Execute(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::cerr << sql << ": " << (error != nullptr ? error : "?") << '\n';
    sqlite3_free(error);
    return false;
}

constexpr const char* kPages =
    "INSERT INTO pages (received_ms, baud, ric, function, type, text, corrected_bits, damaged%s)"
    " VALUES ";

// Builds one archive in `work` and returns the seed: flags, then the file (and its log).
bool MakeSeed(const std::filesystem::path& work, int version, bool inLog, const std::string& rows,
              bool withSource, std::uint8_t flags, std::string& seed) {
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    const std::filesystem::path path = work / "pages.db";
    sqlite3* raw = nullptr;
    if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) return false;
    const SqliteDb db(raw);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (!Execute(db.get(), "PRAGMA page_size = 512") || archive::Upgrade(db.get(), version))
        return false;
    if (inLog && !Execute(db.get(), "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0"))
        return false;
    std::string insert = kPages;
    insert.replace(insert.find("%s"), 2, withSource ? ", source, position" : "");
    std::istringstream lines(rows);
    for (std::string row; std::getline(lines, row);) {
        if (!Execute(db.get(), insert + "(" + row + ")")) return false;
    }
    seed.assign(1, static_cast<char>(flags | (inLog ? 1 : 0)));
    const std::string file = Bytes(path);
    if (inLog) {
        seed += static_cast<char>((file.size() >> 16) & 0xff);
        seed += static_cast<char>((file.size() >> 8) & 0xff);
        seed += static_cast<char>(file.size() & 0xff);
        seed += file;
        seed += Bytes(work / "pages.db-wal");
    } else {
        seed += file;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: pelorand-make-archive-seeds DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const std::filesystem::path work = dir / ".work";
    const std::string threePages =
        "1781563805000, 512, 1234567, 3, 'Alphanummeric', 'Hello from Pelorand', 0, 0, "
        "'test.wav', 2.799\n"
        "1781563806000, 512, 11111, 0, 'Nummeric', '0123456789 -U  ', 0, 0, 'test.wav', 3.598\n"
        "1781563807000, 1200, 273040, 3, 'Alphanummeric', 'Call the office, 555-0100', 2, 1, "
        "'-', NULL\n";
    const std::string odd =
        "1e308, 512, 1e10, 3, 'T', X'41FF001B5B33316D', 0, 5, X'C3', 9e999\n"
        "-5, -512, -1, 99, 'T', 'ok', -3, 0, '', -1\n";
    const struct {
        const char* name;
        int version;
        bool inLog;
        const std::string& rows;
        bool withSource;
        std::uint8_t flags;
    } seeds[] = {
        {"file_v2", 2, false, threePages, true, 0},
        {"file_v2_json_newest", 2, false, threePages, true, 6},
        {"log_v2", 2, true, threePages, true, 2},
        {"odd_rows_log", 2, true, odd, true, 2},
        {"odd_rows_file", 2, false, odd, true, 0},
    };
    for (const auto& s : seeds) {
        std::string seed;
        if (!MakeSeed(work, s.version, s.inLog, s.rows, s.withSource, s.flags, seed)) return 1;
        std::ofstream(dir / s.name, std::ios::binary) << seed;
    }
    const std::string v1Rows = "1000, 512, 5, 0, 'Nummeric', '123', 0, 0\n";
    std::string seed;
    if (!MakeSeed(work, 1, false, v1Rows, false, 2, seed)) return 1;
    std::ofstream(dir / "file_v1", std::ios::binary) << seed;
    std::filesystem::remove_all(work);
    return 0;
}
