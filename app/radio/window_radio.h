// The main window's radio: Input > Radio… and its dialog, the settings it keeps, the run each Start
// prepares from them, and while the radio is the input the spectrum strip beside the level bar.
// During a run a timer on the GUI thread shows the band a few times a second and the samples lost;
// the run itself decodes on the window's run thread, through the run session's page path.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/radio/radio_settings.h"
#include "live/band_snapshot.h"
#include "live/radio_run.h"

class QAction;
class QActionGroup;
class QMenu;
class QTimer;
class RadioDialog;
class SpectrumStrip;

class WindowRadio final : public QObject {
    Q_OBJECT

  public:
    // How often the strip and the losses are shown during a run.
    static constexpr int kShowEveryMs = 250;

    // Adds "&Radio…" to inputMenu after `after`, in the inputs' group; the strip goes on client.
    WindowRadio(QMenu& inputMenu, QAction* after, QActionGroup& inputs, QWidget& client);
    ~WindowRadio() override;

    const RadioSettings& settings() const { return settings_; }
    // Kept, and the radio chosen as the input.
    void Apply(const RadioSettings& settings);
    // The input of the next run is the radio (the menu's check follows).
    bool chosen() const { return chosen_; }
    void SetChosen(bool chosen);
    // Input > Radio…: the dialog (window-modal, not waited for).
    void OpenDialog();
    RadioDialog* dialog() const { return dialog_; }
    // Inputs cannot change during a run.
    void SetEnabled(bool enabled);

    // GUI thread, at Start: the run of the settings, checked and planned; why not in one sentence.
    std::optional<std::string> Prepare();
    // The prepared run, until the next Prepare.
    live::RadioRun* run() const { return run_.get(); }
    // The decoder options of the radio's channels, from the window's at each Start: the Decoder
    // menu's choice, or the enhanced decoder at every rate when the menu is at the classic one (a
    // radio channel is a real signal, as pelorand-cli has it). The window's switches that take
    // effect during a run reach them through SetSwitches.
    const DecoderOptions& ChannelOptions(const DecoderOptions& window);
    void SetSwitches(const DecoderOptions& window);
    live::BandSnapshot& snapshot() { return snapshot_; }
    // The run's thread is going (the strip follows it) or ended.
    void RunStarted();
    void RunEnded();
    // Any thread: asks the run to end.
    void AskStop();
    // "lost 0.125 s of IQ in 1 overrun, 1 drop"; empty while nothing was lost.
    QString LostText() const;

    SpectrumStrip& strip() { return *strip_; }
    // Keeps the strip from the level bar's frame to the client's right edge.
    void Place();

    void LoadSettings();
    void SaveSettings() const;

    QAction* Radio1;

  signals:
    // The chosen input or its settings changed: the status bar's input name follows.
    void inputChanged();
    // During a run, each time the losses grow (GUI thread).
    void lostChanged(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Follow();

    QWidget& client_;
    RadioSettings settings_;
    bool chosen_ = false;
    RadioDialog* dialog_ = nullptr;
    SpectrumStrip* strip_;
    QTimer* timer_;
    live::BandSnapshot snapshot_{256};
    std::unique_ptr<live::RadioRun> run_;
    DecoderOptions options_;
    QString lost_;
};
