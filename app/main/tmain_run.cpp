// Start/Stop: one button whose caption says which command the next press gives. Start starts the
// run session (the log, the chain's resets, the archive and the broker) and the chosen input; Stop
// closes the device and the log.
#include <QDir>
#include <QFileInfo>
#include <exception>
#include <string>

#include "app/main/device_menu.h"
#include "app/main/tmain.h"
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
    // The reset also clears the synchroniser's bit text to 32 "0".
    session_.Start(
        {fromFile_ ? waveFileName().toStdString() : std::string("default recording device"),
         fromFile_});
    SetRunActive(true);
    ui_.Memo1->setVisible(true);
    ui_.Image1->setVisible(true);
    // A file run keeps the GUI thread until its end: the lamp and the caption are painted now,
    // or they would never show during it.
    if (fromFile_) {
        ui_.Image1->repaint();
        ui_.onOff->repaint();
    }
    StartInput();
}

void TMain::stopClick() {
    // Returns once a buffer still being decoded on the capture thread is done with the log.
    if (audioDev_.devClosed() == 0) audioDev_.devClose();
    if (!runActive_) return;
    ui_.Image1->setVisible(false);
    meter_.Reset();
    session_.Stop();
    SetRunActive(false);
    emit runEnded();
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

// The log is created at Start; a log that cannot be created is reported, and the run goes on.
void TMain::ConfigureSession() {
    const WindowOutputSettings& outputs = pages_.settings();
    SessionSettings settings{.keepOutputsOpen = true, .mqttPatience = kMqttPatience};
    if (outputs.archive) {
        settings.archivePath = outputs.archivePath.toStdString();
        // A first start has no data folder yet; a folder that cannot be made shows in the open's
        // reason.
        if (!session_.archiveOpen()) QDir().mkpath(QFileInfo(outputs.archivePath).absolutePath());
    }
    if (outputs.mqtt) settings.mqttUrl = outputs.mqttUrl.toStdString();
    session_.Configure(settings);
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
        ui_.onOff->setText("&Start");
        stopClick();
        status_.StartFailed(
            "cannot record; check the device, or choose another under Input > Device");
        return;
    }
    audioDev_.waveInBegin();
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

// The whole file is decoded here, and its end presses Start/Stop. A failure leaves the run
// active until the next press.
void TMain::ReadWaveFile() {
    std::string failure;
    try {
        fileProgress_.StartFile(AudioFileSeconds(waveFile_.fileName()));
        if (auto reason = ReadAudioFile(waveFile_, fileProgress_, [this] { onOffClick(); }))
            failure = *reason;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!failure.empty()) errors_.ReportError(failure);
}
