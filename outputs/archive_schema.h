// The archive's tables, by version. A new archive is built by the same steps that upgrade an old
// one, so the upgrade path is the path every archive takes.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>

namespace archive {

// Version 1: the pages and their reception time. Version 2: each page's source and its position
// in the recording, and the indexes that the listing's filters use. Version 3: the protocol, and
// for FLEX pages the mode, cycle, frame, group and whether fragments were missing. Version 4: the
// radio channel's frequency. Version 5: what the stages behind the decoders added: the national
// variant and the text as received, the alias, the alert rules matched and their colour, and the
// repeats heard within the repeat window with their channels.
// Version 6: the station whose copy the row keeps, and every station that heard the page.
inline constexpr int kSchemaVersion = 6;

// The archive's version (PRAGMA user_version; 0 for a new, empty database).
std::optional<int> SchemaVersion(sqlite3* db, std::string& error);
// Brings the archive to `target` one version at a time, each step in its own transaction. Returns
// the reason when the file is not a database, is newer than this program, or cannot be written.
std::optional<std::string> Upgrade(sqlite3* db, int target = kSchemaVersion);

}  // namespace archive
