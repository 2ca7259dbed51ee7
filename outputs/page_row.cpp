#include "outputs/page_row.h"

#include <string>

namespace archive {
namespace {

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    // The page's bytes as they are (Latin-1 above ASCII included); SQLite stores them unchanged.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void BindTextOrNull(sqlite3_stmt* statement, int index, const std::string& text) {
    if (text.empty()) {
        sqlite3_bind_null(statement, index);
    } else {
        BindText(statement, index, text);
    }
}

// The FLEX fields, NULL for a POCSAG page, which has none of them.
void BindFlex(sqlite3_stmt* statement, const ArchivedPage& page) {
    const bool flex = page.protocol == Protocol::kFlex;
    sqlite3_bind_text(statement, 11, flex ? "flex" : "pocsag", -1, SQLITE_STATIC);
    for (int index = 12; index <= 16; ++index) sqlite3_bind_null(statement, index);
    if (!flex) return;
    BindText(statement, 12, page.mode);
    if (page.cycle >= 0) sqlite3_bind_int(statement, 13, page.cycle);
    if (page.frame >= 0) sqlite3_bind_int(statement, 14, page.frame);
    if (page.group != 0) sqlite3_bind_int(statement, 15, page.group);
    sqlite3_bind_int(statement, 16, page.incomplete ? 1 : 0);
}

}  // namespace

void BindRow(sqlite3_stmt* statement, const ArchivedPage& page) {
    sqlite3_bind_int64(statement, 1, page.receivedMs);
    sqlite3_bind_int(statement, 2, page.bitRate);
    sqlite3_bind_int(statement, 3, page.ric);
    sqlite3_bind_int(statement, 4, page.function);
    BindText(statement, 5, page.type);
    BindText(statement, 6, page.text);
    sqlite3_bind_int(statement, 7, page.correctedBits);
    sqlite3_bind_int(statement, 8, page.damaged ? 1 : 0);
    BindTextOrNull(statement, 9, page.source);
    if (page.position < 0.0) {
        sqlite3_bind_null(statement, 10);
    } else {
        sqlite3_bind_double(statement, 10, page.position);
    }
    BindFlex(statement, page);
    if (page.frequencyHz > 0) {
        sqlite3_bind_int64(statement, 17, page.frequencyHz);
    } else {
        sqlite3_bind_null(statement, 17);
    }
    BindTextOrNull(statement, 18, page.station);
    BindTextOrNull(statement, 19, page.stations);
}

}  // namespace archive
