// One run of pelorand-cli: the log, the decoder and the chosen source, as the window's Start and
// Stop.
#include "cli/cli_session.h"

#include <cerrno>

#include "alerts/rules_file.h"
#include "cli/alias_files.h"

namespace {

std::vector<PageSink*> FrontEndSinks(const CliSettings& settings, JsonLines& json) {
    if (settings.decoder.json) return {&json};
    return {};
}

}  // namespace

CliSession::CliSession(const CliSettings& settings)
    : settings_(settings),
      session_(view_, meter_, options_, reports_, FrontEndSinks(settings, json_)),
      rulesPath_(settings.rulesPath) {
    // Pages that cannot be shown end the run as a stop signal does: what was decoded so far
    // still reaches the log, the archive and the broker.
    stdout_.SetOnFailure([this](int error) {
        runStop_.Ask(error == EPIPE ? RunStop::Cause::kClosedOutput
                                    : RunStop::Cause::kFailedOutput);
    });
    options_.trace = settings.trace;
    options_.numeric = settings.numeric;
    options_.alphanumeric = settings.alphanumeric;
    ApplyDecoderFlags(settings.decoder, options_);
    // With --json the pages go out as JSON records instead of lines.
    view_.silent = settings.decoder.json;
    session_.Configure({.logPath = settings.logPath,
                        .logOnFirstSamples = true,
                        .archivePath = settings.archivePath,
                        .mqttUrl = settings.mqttUrl,
                        .mqttAccess = settings.mqttAccess,
                        .keepOutputsOpen = false,
                        .mqttPatience = kMqttPatience,
                        .dedupeSeconds = settings.decoder.dedupe,
                        .station = settings.station});
}

std::optional<std::string> CliSession::LoadAlertRules() {
    if (!rulesPath_) return std::nullopt;
    std::string problem;
    auto rules = LoadRules(*rulesPath_, problem);
    if (!rules) return problem;
    std::string windowOnly;
    for (const AlertRule& rule : *rules) {
        if (!rule.sound && !rule.notify) continue;
        windowOnly += (windowOnly.empty() ? "\"" : ", \"") + rule.name + "\"";
    }
    // Said once, as the run starts: the rest of such a rule still works.
    if (!windowOnly.empty())
        errors_.ReportError("note: sounds and desktop notifications are the window's; rules " +
                            windowOnly + " do their other actions only");
    session_.alerts().SetRules(std::move(*rules));
    return std::nullopt;
}

int CliSession::Run(CliSource& source) {
    if (settings_.aliasesPath || !settings_.charset.empty()) {
        auto text = std::make_shared<PageTextSettings>();
        text->charset = settings_.charset;
        if (settings_.aliasesPath) {
            if (auto problem = LoadAliasFile(*settings_.aliasesPath, text->aliases)) {
                errors_.ReportError(*problem);
                return 1;
            }
        }
        session_.alerts().SetAliases(text->aliases);
        // The aliases marked to be announced become entities of their own at the broker.
        SessionSettings withAliases = session_.settings();
        withAliases.mqttAccess.aliases = text->aliases;
        session_.Configure(withAliases);
        session_.SetPageText(std::move(text));
    }
    if (auto refusal = LoadAlertRules()) {
        errors_.ReportError(*refusal);
        return 1;
    }
    // A log that would be written over the input, the archive or through a link ends the run
    // before it starts: decoding on without the log would lose the user's record of it.
    if (auto refusal = session_.LogRefusal({source.Origin(), source.IsRecording()})) {
        errors_.ReportError("will not write the log file " +
                            session_.settings().logPath.value_or("") + ": " + *refusal);
        return 1;
    }
    std::optional<std::string> failure;
    {
        // From before the broker's thread starts, to the end of its drain: a second signal
        // ends the program at once whatever the stop waits on.
        StopSignals signals(runStop_);
        failure = Start(source, signals);
        // An input that was read to its end without a sample still leaves its (empty) log.
        if (!failure) session_.EnsureLogCreated();
        Stop();
    }
    if (failure) {
        errors_.ReportError(*failure);
        return 1;
    }
    if (const int status = stdout_.ExitStatus(); status != 0) return status;
    // A live run's end is a signal; a recording cut short by one says so in its status.
    if (runStop_.cause() == RunStop::Cause::kSignal && source.IsRecording())
        return 128 + runStop_.signal();
    // A broker that refused the login or the TLS handshake: the settings are wrong.
    return reports_.logIncomplete() || session_.mqtt().refused() ? 1 : 0;
}

std::optional<std::string> CliSession::Start(CliSource& source, StopSignals& signals) {
    active_ = true;
    session_.Start({source.Origin(), source.IsRecording()});
    CliRunContext run{session_.input(), errors_, [this] { Stop(); }, &runStop_, &signals};
    run.pages = &session_.pageEntry();
    run.view = &view_;
    run.options = &options_;
    run.clock = &session_.clock();
    run.firstSamples = [this] { session_.EnsureLogCreated(); };
    return source.Run(run);
}

void CliSession::Stop() {
    if (!active_) return;
    session_.Stop();
    active_ = false;
}
