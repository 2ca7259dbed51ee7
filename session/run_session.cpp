#include "session/run_session.h"

RunSession::RunSession(MessageView& view, LevelMeter& meter, const DecoderOptions& options,
                       SessionReports& reports, std::vector<PageSink*> frontEndSinks,
                       Timestamper clock)
    : reports_(reports),
      options_(options),
      clock_(std::move(clock)),
      viewPages_(view, clock_),
      logPages_(log_, view,
                [this](const std::string& reason) {
                    reports_.LogNotWritten(settings_.logPath.value_or(""), reason);
                }),
      archive_(
          [this](const std::string& reason) { reports_.ArchiveNotWritten(archivePath_, reason); }),
      mqtt_([this](const std::string& reason) { reports_.MqttTrouble(reason); }),
      decoder_(view, meter, options, origin_, clock_),
      deferredLog_(decoder_, log_, [this](const std::string& path, const std::string& reason) {
          reports_.LogNotCreated(path, reason);
      }) {
    // The whole page path past the filters, in the order each page reaches it: nothing a sink
    // meets may hold up the view or the log.
    for (PageSink* sink : frontEndSinks) fanOut_.AddSink(*sink);
    fanOut_.AddSink(archive_);
    fanOut_.AddSink(mqtt_);
    fanOut_.AddSink(viewPages_);
    fanOut_.AddSink(logPages_);
    decoder_.SetFlexReceiver(&flex_);
}

RunSession::~RunSession() {
    log_.Close();
}

std::vector<KeptFile> RunSession::KeptFiles(const RunSource& source) const {
    std::vector<KeptFile> kept;
    // Raw input's "-" is whatever standard input is: a file redirected into it is kept too.
    if (source.recording)
        kept.push_back(
            {source.name == "-" ? "/dev/stdin" : source.name, "the input being decoded"});
    if (settings_.archivePath) {
        const std::string& archive = *settings_.archivePath;
        kept.push_back({archive, "the archive"});
        for (const char* companion : {"-wal", "-shm", "-journal"})
            kept.push_back({archive + companion, "part of the archive"});
    }
    return kept;
}

std::optional<std::string> RunSession::LogRefusal(const RunSource& source) const {
    if (!settings_.logPath) return std::nullopt;
    return LogFile::Refusal(*settings_.logPath, KeptFiles(source));
}

void RunSession::Start(const RunSource& source) {
    if (settings_.logOnFirstSamples) {
        deferredLog_.StartRun(settings_.logPath, KeptFiles(source));
    } else {
        deferredLog_.StartRun(std::nullopt);
        if (settings_.logPath) {
            if (auto reason = log_.Create(*settings_.logPath, KeptFiles(source)))
                reports_.LogNotCreated(*settings_.logPath, *reason);
        }
    }
    origin_.SetSource(source.name, source.recording, settings_.station);
    once_.ResetForRun(options_.baud == DecoderOptions::kBaudAuto);
    logPages_.ResetForRun();
    decoder_.ResetForRun();
    dedupe_.ResetForRun(decoder_.checked()
                            ? settings_.dedupeSeconds.value_or(PageDedupe::kDefaultWindowSeconds)
                            : 0.0);
    if (settings_.archivePath && !archive_.isOpen()) OpenArchive();
    if (settings_.mqttUrl && !mqttRunning_) StartMqtt();
}

void RunSession::Stop() {
    log_.Close();
    // The window keeps its rules' commands and webhooks going from run to run: its Stop waits
    // for neither.
    if (settings_.keepOutputsOpen) return;
    for (const std::string& sentence : alerts_.Finish(settings_.alertPatience))
        reports_.AlertNotDone(sentence);
    CloseArchive();
    StopMqtt();
}

void RunSession::OpenArchive() {
    archivePath_ = *settings_.archivePath;
    if (auto reason = archive_.Open(archivePath_)) {
        reports_.ArchiveNotOpened(archivePath_, *reason);
    } else if (archive_.damage()) {
        reports_.ArchiveDamaged(archivePath_, *archive_.damage());
    }
}

void RunSession::CloseArchive() {
    if (auto reason = archive_.Close()) reports_.ArchiveNotClosed(archivePath_, *reason);
}

void RunSession::StartMqtt() {
    std::string reason;
    const auto url = MqttUrl::Parse(*settings_.mqttUrl, reason);
    if (!url) {
        reports_.MqttUrlRefused(*settings_.mqttUrl, reason);
        return;
    }
    mqtt_.Start(*url, settings_.mqttAccess);
    mqttRunning_ = true;
}

void RunSession::StopMqtt() {
    if (!mqttRunning_) return;
    mqttRunning_ = false;
    if (auto reason = mqtt_.Stop(settings_.mqttPatience))
        reports_.MqttNotDelivered(settings_.mqttUrl.value_or(""), *reason);
}
