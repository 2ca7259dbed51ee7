// One run of pelorand-cli: the log, the decoder and the chosen source, as the window's Start and
// Stop.
#include "cli/cli_session.h"

CliSession::CliSession(const CliSettings& settings)
    : outputs_(decoder_, errors_, {settings.decoder.json, settings.archivePath, settings.mqttUrl}),
      deferredLog_(outputs_.sink(), log_, errors_),
      logPath_(settings.logPath) {
    options_.trace = settings.trace;
    options_.numeric = settings.numeric;
    options_.alphanumeric = settings.alphanumeric;
    ApplyDecoderFlags(settings.decoder, options_);
    view_.silent = settings.decoder.json;
}

int CliSession::Run(CliSource& source) {
    const std::optional<std::string> failure = Start(source);
    // An input that was read to its end without a sample still leaves its (empty) log.
    if (!failure) deferredLog_.EnsureCreated();
    Stop();
    if (!failure) return 0;
    errors_.ReportError(*failure);
    return 1;
}

std::optional<std::string> CliSession::Start(CliSource& source) {
    // The log is created with the first samples: an input that cannot be opened leaves it alone.
    deferredLog_.StartRun(logPath_);
    active_ = true;
    decoder_.ResetForRun();
    outputs_.StartRun(source);
    CliRunContext run{deferredLog_, errors_, [this] { Stop(); }};
    return source.Run(run);
}

void CliSession::Stop() {
    if (!active_) return;
    log_.Close();
    outputs_.StopRun();
    active_ = false;
}
