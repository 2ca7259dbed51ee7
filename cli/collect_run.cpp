#include "cli/collect_run.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli/alias_files.h"
#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/mqtt_flags.h"
#include "cli/run_stop.h"
#include "cli/stop_signals.h"
#include "common/station_name.h"
#include "decoder/page_dedupe.h"
#include "outputs/mqtt_collector.h"

namespace {

// Pages waiting for the archive; past it the collector holds back the broker's next message.
constexpr std::size_t kCollectorQueue = 50000;

std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace

void AddStationOptions(CLI::App& app, CliOptions& options, CLI::Option* archive,
                       CLI::Option* list) {
    app.add_option("--station", options.station,
                   "this station's name in every page's record, its archive row and its MQTT "
                   "topic (TOPIC/NAME; default: the host's name, in the record only); with "
                   "--list: only pages this station heard")
        ->check([](const std::string& name) { return StationNameProblem(name).value_or(""); })
        ->option_text("NAME");
    app.add_option("--collect", options.collect,
                   "collect the pages that stations publish to this broker "
                   "(mqtt[s]://[USER@]HOST[:PORT]/TOPIC/#) into the archive, one row per page "
                   "however many stations heard it; the password from " +
                       std::string(kMqttPasswordVariable))
        ->needs(archive)
        ->excludes(list)
        ->excludes("--mqtt")
        ->check([](const std::string& text) {
            std::string error;
            return MqttUrl::ParseSubscription(text, error) ? std::string() : error;
        })
        ->option_text("URL");
}

void ApplyStationOptions(CliOptions& options) {
    if (options.collect && options.inputGiven)
        throw CLI::ValidationError("--collect takes pages from the broker, not from an input");
    if (options.listing.list) {
        options.listing.station = options.station;
        return;
    }
    options.settings.station = options.station.value_or(DefaultStationName());
    if (options.station) options.settings.mqttAccess.topicStation = *options.station;
}

std::string CollectorClientId(const std::string& archivePath, const std::string& filter) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(archivePath, error);
    const std::string key = DefaultStationName() + '\n' +
                            (error ? archivePath : absolute.lexically_normal().string()) + '\n' +
                            filter;
    char id[32];
    std::snprintf(id, sizeof id, "pelorand-%016llx", static_cast<unsigned long long>(Fnv1a(key)));
    return id;
}

int Collect(const CliOptions& options) {
    StderrReporter errors;
    std::string problem;
    const auto url = MqttUrl::ParseSubscription(*options.collect, problem);
    if (!url) {
        errors.ReportError(problem);
        return 1;
    }
    MqttAccess access;
    // An empty variable is no password, as an unset one.
    if (const char* password = std::getenv(kMqttPasswordVariable);
        password != nullptr && *password != '\0')
        access.password = password;
    const std::string& path = *options.settings.archivePath;
    ArchiveSettings archiveSettings;
    archiveSettings.maxPending = kCollectorQueue;
    const double window =
        options.settings.decoder.dedupe.value_or(PageDedupe::kDefaultWindowSeconds);
    archiveSettings.mergeWindow = std::chrono::milliseconds(std::llround(window * 1000.0));
    PageArchive archive(
        [&errors, &path](const std::string& reason) {
            errors.ReportError("cannot write the archive " + path + ": " + reason);
        },
        archiveSettings);
    if (auto failure = archive.Open(path)) {
        errors.ReportError("cannot use the archive " + path + ": " + *failure);
        return 1;
    }
    std::optional<WebServer> server;
    if (options.web.serve) {
        WebServerSettings web = MakeWebSettings(options.web, path);
        if (options.settings.aliasesPath) {
            if (auto failure = LoadAliasFile(*options.settings.aliasesPath, web.aliases)) {
                errors.ReportError(*failure);
                return 1;
            }
        }
        server.emplace(std::move(web));
        if (auto failure = server->Start()) {
            errors.ReportError(*failure);
            return 1;
        }
    }
    MqttCollector collector(archive,
                            [&errors](const std::string& reason) { errors.ReportError(reason); },
                            {.clientId = CollectorClientId(path, url->topic)});
    collector.Start(*url, access);
    {
        RunStop stop;
        StopSignals signals(stop);
        stop.Wait();
    }
    collector.Stop();
    if (server) server->Stop();
    if (auto failure = archive.Close()) {
        errors.ReportError("the archive " + path + ": " + *failure);
        return 1;
    }
    return 0;
}
