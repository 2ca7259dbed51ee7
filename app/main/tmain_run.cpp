// Start/Stop: one button whose caption says which command the next press gives. Start starts the
// run session (the log, the chain's resets, the archive and the broker) and the chosen input; Stop
// closes the device and the log.
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "app/main/device_menu.h"
#include "app/main/tmain.h"
#include "app/radio/window_radio.h"
#include "common/station_name.h"
#include "outputs/mqtt_access.h"
#include "sources/audio_file.h"
#include "sources/audio_length.h"

void TMain::onOffClick() {
    // The caption changes before the command, whatever the command then does.
    if (ui_.onOff->text() == "&Start") {
        ui_.onOff->setText("&Stop");
        startClick();
    } else {
        ui_.onOff->setText("&Start");
        stopClick();
    }
}

void TMain::startClick() {
    if (audioDev_.devState() != TAudioDev::kIdle) return;
    SaveSettings();
    ConfigureSession();
    ++runNumber_;
    ShowOutputsStarting();
    RunSource source{
        fromFile_ ? waveFileName().toStdString() : std::string("default recording device"),
        fromFile_};
    // The radio's file is opened and its channels planned before the session starts, so that the
    // pages name the source the run reads.
    std::optional<std::string> radioRefusal;
    if (radio_->chosen()) {
        radioRefusal = radio_->Prepare();
        if (const live::RadioRun* run = radio_->run()) source = {run->Origin(), run->IsRecording()};
    }
    // The reset also clears the synchroniser's bit text to 32 "0".
    session_.Start(source);
    SetRunActive(true);
    ui_.Memo1->setVisible(true);
    ui_.Image1->setVisible(true);
    if (radio_->chosen()) {
        StartRadio(radioRefusal);
    } else {
        StartInput();
    }
}

void TMain::stopClick() {
    // Returns once a buffer still being decoded on the capture thread is done with the log.
    if (audioDev_.devClosed() == 0) audioDev_.devClose();
    // Returns once the file run's worker has handled its last block.
    StopFileRun();
    if (!runActive_) return;
    ui_.Image1->setVisible(false);
    meter_.Reset();
    session_.Stop();
    SetRunActive(false);
    radio_->RunEnded();
    emit runEnded();
}

void TMain::StopFileRun() {
    radio_->AskStop();
    fileRun_.AskStop();
    fileRun_.Wait();
}

void TMain::SetRunActive(bool active) {
    runActive_ = active;
    if (active) {
        status_.RunStarted();
    } else {
        status_.RunEnded();
    }
    ui_.InputGroup->setEnabled(!active);
    ui_.OpenWaveFile1->setEnabled(!active);
    // The layer lists no devices while one of its devices records.
    devices_->Device1->setEnabled(!active);
}

namespace {

// The broker's login and TLS files as the settings give them, the password read from its file (or
// the environment); nullopt, with the reason, when the file cannot be read.
std::optional<MqttAccess> MqttAccessFor(const WindowOutputSettings& outputs, std::string& error) {
    MqttAccess access;
    access.user = outputs.mqttUser.toStdString();
    access.caFile = outputs.mqttCaFile.toStdString();
    access.certFile = outputs.mqttCertFile.toStdString();
    access.keyFile = outputs.mqttKeyFile.toStdString();
    access.discoveryPrefix = outputs.mqttDiscoveryPrefix.toStdString();
    if (!outputs.mqttPasswordFile.isEmpty()) {
        access.password = ReadMqttPassword(outputs.mqttPasswordFile.toStdString(), error);
        if (!access.password) return std::nullopt;
    } else if (const char* password = std::getenv("PELORAND_MQTT_PASSWORD");
               !access.user.empty() && password != nullptr && *password != '\0') {
        access.password = password;
    }
    return access;
}

}  // namespace

// A log that cannot be created is reported, and the run goes on.
void TMain::ConfigureSession() {
    const WindowOutputSettings& outputs = pages_.settings();
    // The log waits for the input's first samples: a Start whose input cannot be opened leaves
    // the last run's log as it was.
    SessionSettings settings{
        .logOnFirstSamples = true, .keepOutputsOpen = true, .mqttPatience = kMqttPatience};
    if (outputs.archive) {
        settings.archivePath = outputs.archivePath.toStdString();
        // A first start has no data folder yet; a folder that cannot be made shows in the open's
        // reason.
        if (!session_.archiveOpen()) QDir().mkpath(QFileInfo(outputs.archivePath).absolutePath());
    }
    if (outputs.mqtt) {
        settings.mqttUrl = outputs.mqttUrl.toStdString();
        std::string error;
        if (auto access = MqttAccessFor(outputs, error)) {
            settings.mqttAccess = std::move(*access);
            settings.mqttAccess.aliases = pages_.aliases().book();
        } else {
            // Shown on the MQTT indicator; the run goes on without the broker.
            reports_.MqttUrlRefused(*settings.mqttUrl, error);
            settings.mqttUrl.reset();
        }
    }
    settings.dedupeSeconds = outputs.dedupeSeconds;
    settings.station =
        outputs.station.isEmpty() ? DefaultStationName() : outputs.station.toStdString();
    if (!outputs.station.isEmpty()) settings.mqttAccess.topicStation = settings.station;
    session_.Configure(settings);
    session_.SetPageText(pages_.aliases().PageText());
}

// An output opened by this Start is taken to work until its reports say otherwise; one kept
// open from the last run keeps the state it has.
void TMain::ShowOutputsStarting() {
    using State = OutputIndicators::State;
    const WindowOutputSettings& outputs = pages_.settings();
    if (!session_.archiveOpen())
        indicators_.SetArchive(outputs.archive ? State::kWorking : State::kOff);
    if (!session_.mqttRunning()) indicators_.SetMqtt(outputs.mqtt ? State::kWorking : State::kOff);
}

void TMain::FollowBroker() {
    using State = OutputIndicators::State;
    if (!session_.mqttRunning() || indicators_.mqttState() != State::kWaiting) return;
    if (session_.mqtt().connected()) {
        indicators_.SetMqtt(State::kWorking);
    } else {
        indicators_.SetMqttQueued(session_.mqtt().queued());
    }
}

void TMain::FollowArchive() {
    using State = OutputIndicators::State;
    if (indicators_.archiveState() != State::kWaiting || !session_.archiveOpen()) return;
    if (!session_.archiveFailing()) indicators_.SetArchive(State::kWorking);
}

void TMain::StartInput() {
    if (fromFile_) {
        ReadWaveFile();
        return;
    }
    // The device tells the decoder its rate as it opens: a file run may have left the file's.
    if (ChooseDevice()) audioDev_.devOpen(TAudioDev::kInput);
    if (audioDev_.devClosed() != 0) {
        // No device to record from (its boxes are up): the Start ends here and the window is
        // idle again, rather than offering a Stop for a run that records nothing.
        StartFailed("cannot record; check the device, or choose another under Input > Device");
        return;
    }
    // The device is open: the run has its log from here, samples or not.
    session_.EnsureLogCreated();
    audioDev_.waveInBegin();
}

void TMain::StartFailed(const QString& advice) {
    ui_.onOff->setText("&Start");
    stopClick();
    status_.StartFailed(advice);
}

bool TMain::ChooseDevice() {
    const std::optional<std::uint32_t> device = devices_->ChosenId();
    if (!device) {
        errors_.ReportError(
            "The recording device \"" + devices_->chosen().toStdString() +
            "\" is not present. Connect it, or choose another under Input > Device.");
        return false;
    }
    audioDev_.SetDevice(*device);
    return true;
}

// The file is decoded on the worker thread; its end, a failure or a Stop ends the run. The GUI
// thread only hears how it ended.
void TMain::ReadWaveFile() {
    fileEnded_.store(false);
    const std::uint64_t run = runNumber_;
    fileRun_.Start(
        [this](SampleSink& input) -> std::optional<std::string> {
            // A pipe's length is not known, and reading for it would take the run's samples.
            std::error_code error;
            const bool regular = std::filesystem::is_regular_file(waveFile_.fileName(), error);
            fileProgress_.StartFile(regular ? AudioFileSeconds(waveFile_.fileName())
                                            : std::nullopt);
            auto failure = ReadAudioFile(waveFile_, input, [this] { fileEnded_.store(true); });
            // A file read to its end without a sample still leaves its (empty) log.
            if (fileEnded_.load()) session_.EnsureLogCreated();
            return failure;
        },
        [this, run](const RunWorker::Outcome& outcome) {
            QMetaObject::invokeMethod(
                this, [this, run, outcome] { FileRunDone(run, outcome); }, Qt::QueuedConnection);
        });
}

void TMain::FileRunDone(std::uint64_t run, const RunWorker::Outcome& outcome) {
    // A Stop or a close has ended this run already.
    if (run != runNumber_ || !runActive_) return;
    // The end of the file, or a file that could not be read: the window is idle again either way.
    ui_.onOff->setText("&Start");
    stopClick();
    if (outcome.failure) errors_.ReportError(*outcome.failure);
}
