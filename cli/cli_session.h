// One decoding run of the command-line tool: the window's Start and Stop, without the window,
// through the run session both share.
#pragma once

#include <iostream>
#include <optional>
#include <string>

#include "cli/cli_reports.h"
#include "cli/cli_source.h"
#include "cli/console.h"
#include "cli/decoder_flags.h"
#include "cli/run_stop.h"
#include "cli/stop_signals.h"
#include "common/decoder_options.h"
#include "common/level_meter.h"
#include "common/log_file.h"
#include "outputs/json_lines.h"
#include "session/run_session.h"

struct CliSettings {
    bool trace = false;
    bool numeric = true;
    bool alphanumeric = true;
    // No log file when empty.
    std::optional<std::string> logPath = LogFile::kDefaultName;
    DecoderFlags decoder;
    // --archive PATH: every page into this SQLite archive too.
    std::optional<std::string> archivePath;
    // --mqtt URL: every page's JSON record to this broker too.
    std::optional<std::string> mqttUrl;
    // --charset CODE: the national variant text pages are read in; empty for none.
    std::string charset;
    // --aliases FILE: the alias book, read before the run.
    std::optional<std::string> aliasesPath;
    // --rules FILE: the alert rules, read as the run starts.
    std::optional<std::string> rulesPath;
    // Its login, TLS files and discovery.
    MqttAccess mqttAccess;
    // --station NAME (or the host's name): in every page's record.
    std::string station;
};

class CliSession {
  public:
    // How long Stop waits for the broker's acknowledgements (not at all while it cannot be
    // reached).
    static constexpr std::chrono::seconds kMqttPatience{10};

    explicit CliSession(const CliSettings& settings);
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    // Start, the source to its end (or to a stop), Stop. Returns the exit status: 0 when the
    // input was decoded to its end (with or without a log), 1 after reporting why it could not be,
    // why the log was refused before the run, that the log could not be written part-way, or that
    // the broker refused the login or the TLS handshake; a
    // recording stopped by a signal 128 + the signal; standard output closed by its reader
    // CheckedStdout::kClosedStatus, failed otherwise CheckedStdout::kFailedStatus.
    int Run(CliSource& source);
    // The last run was ended by SIGINT or SIGTERM.
    bool stoppedBySignal() const { return runStop_.cause() == RunStop::Cause::kSignal; }

  private:
    // The rules file's rules into the session; the reason when the file is refused.
    std::optional<std::string> LoadAlertRules();
    std::optional<std::string> Start(CliSource& source, StopSignals& signals);
    void Stop();

    CliSettings settings_;
    StderrReporter errors_;
    RunStop runStop_;
    CheckedStdout stdout_{errors_};
    StdoutView view_{stdout_};
    CliReports reports_{errors_};
    NullLevelMeter meter_;
    DecoderOptions options_;
    JsonLines json_{[this](const std::string& line) { stdout_.Write(line); }};
    RunSession session_;
    std::optional<std::string> rulesPath_;
    bool active_ = false;
};
