// The main window's controls beyond the classic program: the Decoder menu, View > Debug panel,
// and the debug panel's "Show wave" button with the live wave view it opens. The decoder feeds
// the view through a WaveSnapshot from whichever thread decodes, only while the view is shown;
// the widgets live on the GUI thread only.
#pragma once

#include <QObject>
#include <functional>

#include "app/debug/gated_tap.h"
#include "app/debug/wave_snapshot.h"
#include "app/main/decoder_menu.h"

class Decoder;
class QAction;
class QMainWindow;
class QMenu;
class Tdebugpanel;
class WaveView;

class ExtraControls final : public QObject {
    Q_OBJECT

  public:
    // 100 ms at 48000 samples/s, the most a recording is likely to have.
    static constexpr std::size_t kWaveSamples = 4800;

    // sampleRate: the rate of the input now being decoded.
    ExtraControls(QMainWindow& window, QMenu& viewMenu, Tdebugpanel& debugpanel, Decoder& decoder,
                  DecoderOptions& options, std::function<int()> sampleRate);
    ~ExtraControls() override;

    // The Decoder menu's choices; the debug panel and the wave view remember nothing.
    void LoadSettings() { menu.LoadSettings(); }
    void SaveSettings() const { menu.SaveSettings(); }

    void DebugPanel1Click();
    void ShowWaveClick();
    // Whether the decoder's samples reach the wave view now.
    bool waveTapOpen() const { return tap_.open(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    DecoderMenu menu;
    QAction* DebugPanel1;

  private:
    Tdebugpanel& debugpanel_;
    Decoder& decoder_;
    WaveSnapshot snapshot_{kWaveSamples};
    // Open while the wave view is shown.
    GatedTap tap_{snapshot_};
    std::function<int()> sampleRate_;
    WaveView* waveView_ = nullptr;
};
