// A receiving station's name (--station): in every page's record, in the MQTT topic, and in the
// archive, where one row lists every station that heard the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxStationName = 64;

// Why `name` cannot name a station: empty, longer than kMaxStationName bytes, or holding a
// control character, a comma (the archive's separator), or '/', '+' or '#' (which an MQTT topic
// level cannot hold). nullopt for a good name.
std::optional<std::string> StationNameProblem(std::string_view name);

// The host's name as a station's name: what gethostname gives, cut at the first dot and with
// every character a name cannot hold made '_'; "station" when the host has no name.
std::string DefaultStationName();

// Whether `name` is one of the comma-separated `stations`.
bool ListsStation(std::string_view stations, std::string_view name);

// `name` added at the end of the comma-separated `stations` unless listed there already.
std::string WithStation(std::string stations, std::string_view name);
