// One run of pelorand-cli: the log, the decoder and the chosen source, as the window's Start and Stop.
#include "cli/cli_session.h"

CliSession::CliSession(const CliSettings& settings)
    : outputs_(decoder_, errors_, {settings.decoder.json, settings.archivePath, settings.mqttUrl}), logPath_(settings.logPath) {
    options_.trace = settings.trace;
    options_.numeric = settings.numeric;
    options_.alphanumeric = settings.alphanumeric;
    ApplyDecoderFlags(settings.decoder, options_);
    view_.silent = settings.decoder.json;
}

int CliSession::Run(CliSource& source) {
    const std::optional<std::string> failure = Start(source);
    Stop();
    if (!failure) return 0;
    errors_.ReportError(*failure);
    return 1;
}

std::optional<std::string> CliSession::Start(CliSource& source) {
    // The window only finds out at its first write; here nothing is decoded into a missing log.
    if (logPath_) {
        if (auto reason = log_.Create(*logPath_)) return *logPath_ + ": " + *reason;
    }
    active_ = true;
    decoder_.ResetForRun();
    CliRunContext run{outputs_.StartRun(source), errors_, [this] { Stop(); }};
    return source.Run(run);
}

void CliSession::Stop() {
    if (!active_) return;
    log_.Close();
    outputs_.StopRun();
    active_ = false;
}
