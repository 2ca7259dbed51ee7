// pelorand-cli: the decoding chain without a window, for terminals, pipes and scripts.
#include <pthread.h>

#include <csignal>
#include <iostream>
#include <utility>

#include "cli/alias_files.h"
#include "cli/archive_list.h"
#include "cli/cli_options.h"
#include "cli/cli_session.h"
#include "cli/collect_run.h"
#include "cli/console.h"
#include "cli/iq_input.h"
#include "cli/run_stop.h"
#include "cli/sound_card_input.h"
#include "cli/stop_signals.h"
#include "decoder/page_format.h"
#include "radio/channel_plan.h"

namespace {

// SIGINT and SIGTERM blocked before the server's threads start, so that they inherit the mask
// and the stop-signal thread alone takes the signals.
void BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// Serves until a stop signal.
void ServeUntilStopped() {
    RunStop stop;
    StopSignals signals(stop);
    stop.Wait();
}

// The run with the web view beside it: the archive alone when no input was given; after a
// recording's end, the server stays until a stop signal.
int DecodeAndServe(const CliOptions& options) {
    BlockStopSignals();
    WebServerSettings web = MakeWebSettings(options.web, *options.settings.archivePath);
    if (options.settings.aliasesPath) {
        if (auto problem = LoadAliasFile(*options.settings.aliasesPath, web.aliases)) {
            StderrReporter().ReportError(*problem);
            return 1;
        }
    }
    WebServer server(std::move(web));
    if (auto failure = server.Start()) {
        StderrReporter().ReportError(*failure);
        return 1;
    }
    if (!options.inputGiven) {
        ServeUntilStopped();
        return 0;
    }
    CliSession session(options.settings);
    const std::unique_ptr<CliSource> source = MakeSource(options);
    const int status = session.Run(*source);
    if (!session.stoppedBySignal()) ServeUntilStopped();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe and a write past the file-size limit are failed writes, said and handled as
    // such, whether or not libmosquitto has set SIGPIPE aside too.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (parsed.exitStatus) return *parsed.exitStatus;
    if (const CliOptions& options = parsed.options; options.listing.list) {
        StderrReporter errors;
        return ListArchive(*options.settings.archivePath, options.listing,
                           options.settings.decoder.json, std::cout, errors);
    }
    if (const CliOptions& options = parsed.options;
        options.importAliases || options.exportAliases) {
        const std::string& book = *options.settings.aliasesPath;
        const auto problem = options.importAliases
                                 ? ImportAliases(book, *options.importAliases)
                                 : ExportAliases(book, *options.exportAliases, std::cout);
        if (!problem) return 0;
        StderrReporter().ReportError(*problem);
        return 1;
    }
    if (parsed.options.web.addUser) return AddWebUser(parsed.options.web, std::cin);
    if (parsed.options.collect) {
        BlockStopSignals();
        return Collect(parsed.options);
    }
    if (parsed.options.web.serve) return DecodeAndServe(parsed.options);
    if (parsed.options.listDevices) {
        const std::vector<std::string> names = RecordingDeviceNames();
        for (const std::string& name : names) std::cout << name << '\n';
        if (!names.empty()) return 0;
        StderrReporter().ReportError("there is no recording device");
        return 1;
    }
    if (parsed.options.listChannels) {
        std::vector<std::int64_t> channels;
        std::optional<std::string> failure;
        if (const auto& rtl = parsed.options.rtlTcp) {
            failure = radio::PlanChannels({static_cast<double>(rtl->tuning.sampleRate),
                                           rtl->tuning.centerHz, rtl->channelsHz, rtl->rasterHz},
                                          channels);
        } else if (const auto& dongle = parsed.options.rtlSdr) {
            failure =
                radio::PlanChannels({static_cast<double>(dongle->dongle.sampleRate),
                                     dongle->dongle.centerHz, dongle->channelsHz, dongle->rasterHz},
                                    channels);
        } else {
            IqInput radio(*parsed.options.iq);
            failure = radio.Prepare();
            channels = radio.channels();
        }
        if (failure) {
            StderrReporter().ReportError(*failure);
            return 1;
        }
        for (const std::int64_t channel : channels) std::cout << FrequencyText(channel) << '\n';
        return 0;
    }
    CliSession session(parsed.options.settings);
    const std::unique_ptr<CliSource> source = MakeSource(parsed.options);
    return session.Run(*source);
}
