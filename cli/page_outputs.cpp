#include "cli/page_outputs.h"

PageOutputs::PageOutputs(Decoder& decoder, ErrorReporter& errors, const OutputSettings& settings)
    : errors_(errors),
      settings_(settings),
      counter_(decoder),
      archive_([this](const std::string& reason) {
          errors_.ReportError("archive " + *settings_.archivePath + ": " + reason);
      }),
      mqtt_([this](const std::string& reason) { errors_.ReportError(reason); }) {
    if (settings_.json) fanOut_.AddSink(json_);
    if (settings_.archivePath) fanOut_.AddSink(archive_);
    if (settings_.mqttUrl) fanOut_.AddSink(mqtt_);
    // Without any sink the decoder runs exactly as it always has: no page sink at all.
    if (!fanOut_.empty()) decoder.SetPageSink(&fanOut_);
}

SampleSink& PageOutputs::StartRun(const CliSource& source) {
    counter_.Reset();
    fanOut_.SetSource(source.Origin());
    fanOut_.SetPositionClock(source.IsRecording() ? &counter_ : nullptr);
    if (settings_.archivePath) {
        if (auto reason = archive_.Open(*settings_.archivePath)) {
            errors_.ReportError("archive " + *settings_.archivePath + ": " + *reason +
                                "; pages are not archived");
        }
    }
    if (settings_.mqttUrl) {
        std::string error;
        if (const auto url = MqttUrl::Parse(*settings_.mqttUrl, error)) mqtt_.Start(*url);
    }
    return counter_;
}

void PageOutputs::StopRun() {
    if (auto reason = archive_.Close())
        errors_.ReportError("archive " + *settings_.archivePath + ": " + *reason);
    if (auto reason = mqtt_.Stop(kMqttPatience))
        errors_.ReportError(*settings_.mqttUrl + ": " + *reason);
}
