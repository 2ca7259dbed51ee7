// The main window's remembered settings, per user through QSettings: the input and its file,
// the decoding switches of the window and of the Decoder menu, and the window's geometry. With
// no settings stored every control keeps the value the window was created with.
#include "app/device_menu.h"
#include "app/extra_controls.h"
#include "app/tmain.h"
#include "app/user_settings.h"

namespace {

constexpr auto kFromFile = "input/fromFile";
constexpr auto kWaveFile = "input/waveFile";
constexpr auto kDevice = "input/device";
constexpr auto kNumeric = "decode/numeric";
constexpr auto kAlphanumeric = "decode/alphanumeric";
constexpr auto kTrace = "view/trace";
constexpr auto kCorrect = "decoder/correct";
constexpr auto kRobust = "decoder/robust";
constexpr auto kBaud = "decoder/baud";
constexpr auto kGeometry = "window/geometry";

}  // namespace

void TMain::LoadSettings() {
    const QSettings settings = PelorandSettings();
    // Through the controls, so that check marks and options cannot disagree.
    const QString waveFile = settings.value(kWaveFile, waveFileName()).toString();
    if (waveFile != waveFileName()) SetWaveFileName(waveFile);
    devices_->Choose(settings.value(kDevice, QString()).toString());
    if (settings.contains(kFromFile)) SetFromFile(settings.value(kFromFile).toBool());
    if (settings.contains(kNumeric)) ui_.ChkNum->setChecked(settings.value(kNumeric).toBool());
    if (settings.contains(kAlphanumeric))
        ui_.ChkChar->setChecked(settings.value(kAlphanumeric).toBool());
    if (settings.value(kTrace, false).toBool() != options_.trace.load()) Trace1Click();

    DecoderMenu& menu = extras_->menu;
    if (settings.contains(kCorrect)) menu.Correct1->setChecked(settings.value(kCorrect).toBool());
    if (settings.contains(kRobust)) menu.Robust1->setChecked(settings.value(kRobust).toBool());
    if (settings.contains(kBaud)) {
        const int baud = settings.value(kBaud).toInt();
        for (const auto& [action, value] :
             {std::pair{menu.Baud512, 512}, std::pair{menu.Baud1200, 1200},
              std::pair{menu.Baud2400, 2400},
              std::pair{menu.BaudAuto, int{DecoderOptions::kBaudAuto}}}) {
            if (value == baud) action->trigger();
        }
    }
    // A stored place replaces the designed size and the centring of the first show.
    placed_ =
        settings.contains(kGeometry) && restoreGeometry(settings.value(kGeometry).toByteArray());
}

void TMain::SaveSettings() {
    QSettings settings = PelorandSettings();
    settings.setValue(kFromFile, fromFile_);
    settings.setValue(kWaveFile, waveFileName());
    settings.setValue(kDevice, devices_->chosen());
    settings.setValue(kNumeric, ui_.ChkNum->isChecked());
    settings.setValue(kAlphanumeric, ui_.ChkChar->isChecked());
    settings.setValue(kTrace, options_.trace.load());
    settings.setValue(kCorrect, options_.correct.load());
    settings.setValue(kRobust, options_.robust.load());
    settings.setValue(kBaud, options_.baud.load());
    if (shownBefore_) settings.setValue(kGeometry, saveGeometry());
}
