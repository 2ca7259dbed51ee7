// One run session for both front ends: the decoder and the whole page path behind it, the log, the
// archive and MQTT, started and stopped as one. The window and the command-line tool each keep
// only their own ends: the window its Qt work, the tool its terminal.
//
//   source -> [log made with the first samples] -> Decoder -> RunOrigin -> OncePerPage
//   OncePerPage -> PageDedupe (checked decoders only) -> AliasCharsetStage -> AlertStage
//   AlertStage -> fan-out
//   fan-out -> the front end's sinks, archive, MQTT, view lines, log line
//
// Trace and reception lines go from the decoder straight to the view.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alerts/alert_stage.h"
#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "common/level_meter.h"
#include "common/log_file.h"
#include "common/message_view.h"
#include "common/sample_sink.h"
#include "decoder/decoder.h"
#include "decoder/log_page_sink.h"
#include "decoder/once_per_page.h"
#include "decoder/page_dedupe.h"
#include "decoder/page_fan_out.h"
#include "decoder/view_page_sink.h"
#include "flex/flex_decoder.h"
#include "outputs/mqtt_publisher.h"
#include "outputs/page_archive.h"
#include "session/alias_charset_stage.h"
#include "session/deferred_log.h"
#include "session/run_origin.h"
#include "session/session_reports.h"

struct SessionSettings {
    // No log when empty.
    std::optional<std::string> logPath = LogFile::kDefaultName;
    // The log is created with the first samples (or at the input's end if none came), not at
    // Start: an input that cannot be opened leaves an existing log alone.
    bool logOnFirstSamples = false;
    std::optional<std::string> archivePath = std::nullopt;
    std::optional<std::string> mqttUrl = std::nullopt;
    // The broker's login, TLS files and discovery, with the aliases to announce.
    MqttAccess mqttAccess{};
    // The archive and the broker stay open from one run to the next, until CloseArchive or
    // StopMqtt; otherwise each run opens them at Start and closes them at Stop.
    bool keepOutputsOpen = false;
    // How long a Stop of the publisher waits for the broker's acknowledgements.
    std::chrono::milliseconds mqttPatience{10000};
    // How long a Stop waits for the alert rules' queued posts (running commands have their own
    // time limits); not at all while the outputs are kept open.
    std::chrono::milliseconds alertPatience{10000};
    // The window in which a page heard again is passed on once (decoder/page_dedupe.h): nullopt
    // for the default, 0 for none. The classic decoder's pages are never filtered.
    std::optional<double> dedupeSeconds = std::nullopt;
    // The receiving station's name in every page; empty for none.
    std::string station{};
};

// Where a run's pages come from: the file's path, the recording device, "-"; a recording (file or
// piped samples) has positions in it.
struct RunSource {
    std::string name;
    bool recording = false;
};

class RunSession {
  public:
    // frontEndSinks: the front end's own page sinks, first behind the fan-out.
    RunSession(MessageView& view, LevelMeter& meter, const DecoderOptions& options,
               SessionReports& reports, std::vector<PageSink*> frontEndSinks,
               Timestamper clock = Timestamper());
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;
    ~RunSession();

    // Used from the next Start.
    void Configure(const SessionSettings& settings) { settings_ = settings; }
    const SessionSettings& settings() const { return settings_; }

    // The log (unless it waits for the first samples), the resets of the decoder and the page path,
    // the archive and the broker where not open already. Then the source may feed input().
    void Start(const RunSource& source);
    // Why the log would be refused for a run of `source` (it is the input, the archive, a link or
    // not a regular file); nullopt when it may be created. Creates nothing.
    std::optional<std::string> LogRefusal(const RunSource& source) const;
    // Closes the log; and the archive and the broker unless they are kept open.
    void Stop();
    // A run that waits for its first samples to create the log: creates it now.
    void EnsureLogCreated() { deferredLog_.EnsureCreated(); }
    // Each reports what it could not finish.
    void CloseArchive();
    void StopMqtt();

    // What the sources feed.
    SampleSink& input() { return deferredLog_; }
    Decoder& decoder() { return decoder_; }
    // Where a source with decoders of its own (the radio's channels) hands its pages: the same
    // path as the decoder's, from the run's origin on.
    PageSink& pageEntry() { return origin_; }
    const Timestamper& clock() const { return clock_; }
    const Decoder& decoder() const { return decoder_; }
    LogFile& log() { return log_; }
    bool archiveOpen() const { return archive_.isOpen(); }
    // Open, and its last commit failed (another program holds the lock): its pages wait.
    bool archiveFailing() const { return archive_.isOpen() && archive_.failing(); }
    bool mqttRunning() const { return mqttRunning_; }
    const MqttPublisher& mqtt() const { return mqtt_; }
    // The aliases and the charsets pages are read with, from the next page on; from any thread.
    void SetPageText(std::shared_ptr<const PageTextSettings> settings) {
        text_.Set(std::move(settings));
    }
    // The alert rules (none until the front end sets them).
    AlertStage& alerts() { return alerts_; }
    const PageDedupe& dedupe() const { return dedupe_; }

  private:
    // What the log of a run of `source` must never be written over.
    std::vector<KeptFile> KeptFiles(const RunSource& source) const;
    void OpenArchive();
    void StartMqtt();

    SessionReports& reports_;
    const DecoderOptions& options_;
    SessionSettings settings_;
    Timestamper clock_;
    LogFile log_;
    PageFanOut fanOut_;
    AlertStage alerts_{fanOut_};
    AliasCharsetStage text_{alerts_};
    PageDedupe dedupe_{text_};
    OncePerPage once_{dedupe_};
    RunOrigin origin_{once_};
    ViewPageSink viewPages_;
    LogPageSink logPages_;
    // The path the open archive was opened at, for its reports.
    std::string archivePath_;
    PageArchive archive_;
    bool mqttRunning_ = false;
    MqttPublisher mqtt_;
    Decoder decoder_;
    // Fed by the decoder when the run's protocol is FLEX or auto.
    flex::FlexDecoder flex_{decoder_.pageEntry()};
    DeferredLog deferredLog_;
};
