// The main window's remembered settings, per user: the input and its file, the decoding switches
// of the window, the trace and the window's geometry. The Input > Device and Decoder menus keep
// their own choices; the window has them loaded and saved with its own. With no settings stored
// every control keeps the value the window was created with.
#include "app/base/user_settings.h"
#include "app/main/device_menu.h"
#include "app/main/extra_controls.h"
#include "app/main/tmain.h"
#include "app/radio/window_radio.h"

namespace {

constexpr auto kFromFile = "input/fromFile";
constexpr auto kWaveFile = "input/waveFile";
constexpr auto kNumeric = "decode/numeric";
constexpr auto kAlphanumeric = "decode/alphanumeric";
constexpr auto kTrace = "view/trace";
constexpr auto kGeometry = "window/geometry";

}  // namespace

void TMain::LoadSettings() {
    const QSettings settings = PelorandSettings();
    // Through the controls, so that check marks and options cannot disagree.
    const QString waveFile = settings.value(kWaveFile, waveFileName()).toString();
    if (waveFile != waveFileName()) SetWaveFileName(waveFile);
    devices_->LoadSettings();
    if (settings.contains(kFromFile)) SetFromFile(settings.value(kFromFile).toBool());
    radio_->LoadSettings();
    if (settings.contains(kNumeric)) ui_.ChkNum->setChecked(settings.value(kNumeric).toBool());
    if (settings.contains(kAlphanumeric))
        ui_.ChkChar->setChecked(settings.value(kAlphanumeric).toBool());
    if (settings.value(kTrace, false).toBool() != options_.trace.load()) Trace1Click();
    extras_->LoadSettings();
    // A stored place replaces the designed size and the centring of the first show.
    placed_ =
        settings.contains(kGeometry) && restoreGeometry(settings.value(kGeometry).toByteArray());
}

void TMain::SaveSettings() {
    QSettings settings = PelorandSettings();
    settings.setValue(kFromFile, fromFile_);
    settings.setValue(kWaveFile, waveFileName());
    settings.setValue(kNumeric, ui_.ChkNum->isChecked());
    settings.setValue(kAlphanumeric, ui_.ChkChar->isChecked());
    settings.setValue(kTrace, options_.trace.load());
    if (shownBefore_) settings.setValue(kGeometry, saveGeometry());
    devices_->SaveSettings();
    radio_->SaveSettings();
    extras_->SaveSettings();
}
