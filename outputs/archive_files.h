// The archive's files as the file system holds them, looked at before and beside SQLite: whether
// the path may be opened at all (a device or a pipe must never be), and whether the write-ahead log
// beside the archive holds bytes that SQLite will silently leave out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace archive {

// Why `path` cannot be an archive without SQLite ever opening it: it exists and is not a regular
// file (a directory, a device, a named pipe, a socket). Nullopt for a regular file (through any
// symbolic link) and for a path where nothing is yet.
std::optional<std::string> NotARegularFile(const std::string& path);

// Whether `path` has a hot write-ahead log or rollback journal beside it: one with any bytes in
// it. A listing may read the archive alone (immutable) only when it has none.
bool HasJournalContent(const std::string& path);

// The bytes of the archive's write-ahead log that come after its last complete transaction but
// belong to the log's current generation: a log cut short, damaged, or left by a writer that died
// inside a commit. SQLite leaves them out without a word. Nullopt when there is no log or it is
// whole. Only meaningful while no other program is in the middle of a commit.
std::optional<std::uint64_t> UnreadableLogBytes(const std::string& path);

// The sentence for those bytes.
std::string DamagedLogReason(std::uint64_t bytes);

// A "file:" URI that names `path` (every byte outside the plain ones escaped) and opens it
// immutable: for a listing where the folder cannot take the log's index file.
std::string ImmutableUri(const std::string& path);

}  // namespace archive
