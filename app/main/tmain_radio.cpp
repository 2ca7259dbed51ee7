// Start with the radio as the input: the run prepared at Start decodes on the run thread, as a
// file does, its pages through the run session's page path; its notes go to View > Messages, and
// the spectrum strip and the samples lost follow it on the GUI thread.
#include <QMetaObject>

#include "app/main/tmain.h"
#include "app/radio/window_radio.h"
#include "live/radio_run.h"

void TMain::StartRadio(const std::optional<std::string>& refusal) {
    live::RadioRun* radio = radio_->run();
    if (radio == nullptr) {
        const std::string why = refusal.value_or("the radio could not be prepared");
        errors_.ReportError(why);
        StartFailed("cannot start the radio; check its settings under Input > Radio");
        return;
    }
    radio_->RunStarted();
    const std::uint64_t run = runNumber_;
    const DecoderOptions& options = radio_->ChannelOptions(options_);
    const auto say = [this](const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(text)] { messages_.Add(text); },
            Qt::QueuedConnection);
    };
    fileRun_.Start(
        [this, radio, say, &options](SampleSink&) -> std::optional<std::string> {
            return radio->Run({session_.pageEntry(), view_, options, session_.clock(),
                               [this] { session_.EnsureLogCreated(); }, say, &radio_->snapshot()});
        },
        [this, run](const RunWorker::Outcome& outcome) {
            QMetaObject::invokeMethod(
                this, [this, run, outcome] { FileRunDone(run, outcome); }, Qt::QueuedConnection);
        });
}
