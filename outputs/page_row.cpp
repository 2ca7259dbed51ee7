#include "outputs/page_row.h"

#include <cstdint>
#include <string>
#include <vector>

namespace archive {

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    // The page's bytes as they are (Latin-1 above ASCII included); SQLite stores them unchanged.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

std::string ChannelList(const std::vector<std::int64_t>& channels) {
    std::string list;
    for (const std::int64_t hz : channels) list += (list.empty() ? "" : " ") + std::to_string(hz);
    return list;
}

namespace {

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

std::string JoinedAlerts(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += name + '\x1f';
    return joined;
}

// What the stages behind the decoders added, in ?18 to ?24.
void BindAdded(sqlite3_stmt* statement, const ArchivedPage& page) {
    BindTextOrNull(statement, 18, page.charset);
    BindTextOrNull(statement, 19, page.receivedText);
    BindTextOrNull(statement, 20, page.alias);
    const std::string alerts = JoinedAlerts(page.alerts);
    sqlite3_bind_text(statement, 21, alerts.data(), static_cast<int>(alerts.size()),
                      SQLITE_TRANSIENT);
    if (alerts.empty()) sqlite3_bind_null(statement, 21);
    BindTextOrNull(statement, 22, page.highlight);
    sqlite3_bind_int(statement, 23, page.repeats);
    const std::string channels = ChannelList(page.channelsHz);
    sqlite3_bind_text(statement, 24, channels.data(), static_cast<int>(channels.size()),
                      SQLITE_TRANSIENT);
    if (channels.empty()) sqlite3_bind_null(statement, 24);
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
    BindAdded(statement, page);
    BindTextOrNull(statement, 25, page.station);
    BindTextOrNull(statement, 26, page.stations);
}

}  // namespace archive
