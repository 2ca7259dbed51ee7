#include "cli/page_outputs.h"

PageOutputs::PageOutputs(Decoder& decoder, ErrorReporter& errors, const OutputSettings& settings)
    : errors_(errors),
      settings_(settings),
      counter_(decoder),
      archive_([this](const std::string& reason) { errors_.ReportError("archive " + *settings_.archivePath + ": " + reason); }) {
    if (settings_.json) fanOut_.AddSink(json_);
    if (settings_.archivePath) fanOut_.AddSink(archive_);
    // Without any sink the decoder runs exactly as it always has: no page sink at all.
    if (!fanOut_.empty()) decoder.SetPageSink(&fanOut_);
}

SampleSink& PageOutputs::StartRun(const CliSource& source) {
    counter_.Reset();
    fanOut_.SetSource(source.Origin());
    fanOut_.SetPositionClock(source.IsRecording() ? &counter_ : nullptr);
    if (settings_.archivePath) {
        if (auto reason = archive_.Open(*settings_.archivePath)) {
            errors_.ReportError("archive " + *settings_.archivePath + ": " + *reason + "; pages are not archived");
        }
    }
    return counter_;
}

void PageOutputs::StopRun() {
    if (auto reason = archive_.Close()) errors_.ReportError("archive " + *settings_.archivePath + ": " + *reason);
}
