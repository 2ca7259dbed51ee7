// pelorand-cli --collect URL --archive PATH: one archive fed by many stations through an MQTT
// broker, with the web view over it when --serve is given too; and --station, the name this
// station's pages carry (or, with --list, the station whose pages are listed).
#pragma once

#include <optional>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

struct CliOptions;

// --station and --collect. `archive` and `list`: the options they go with.
void AddStationOptions(CLI::App& app, CliOptions& options, CLI::Option* archive, CLI::Option* list);
// After parsing: the station's name where the options want it. Throws CLI::ValidationError with
// the reason.
void ApplyStationOptions(CliOptions& options);

// The client id the broker keeps the collector's session under: the same for the same host,
// archive and topic filter, run after run; different for two collectors that differ in any.
std::string CollectorClientId(const std::string& archivePath, const std::string& filter);

// Collects (and serves) until a stop signal. Returns the exit status: 0, or 1 after one line on
// why the archive, the server or the broker's address cannot be used, or what was not archived.
int Collect(const CliOptions& options);
