#include "app/main/extra_controls.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "app/debug/tdebugpanel.h"
#include "app/debug/wave_view.h"
#include "decoder/decoder.h"

ExtraControls::ExtraControls(QMainWindow& window, QMenu& viewMenu, Tdebugpanel& debugpanel,
                             Decoder& decoder, DecoderOptions& options,
                             std::function<int()> sampleRate)
    : QObject(&window),
      menu(*window.menuBar(), viewMenu, options),
      debugpanel_(debugpanel),
      decoder_(decoder),
      sampleRate_(std::move(sampleRate)) {
    DebugPanel1 = viewMenu.addAction("&Debug panel");
    DebugPanel1->setObjectName("DebugPanel1");
    connect(DebugPanel1, &QAction::triggered, this, &ExtraControls::DebugPanel1Click);
    connect(debugpanel_.Button2, &QPushButton::clicked, this, &ExtraControls::ShowWaveClick);
    decoder_.SetSampleTap(&tap_);
}

// As a Qt child of the window this goes after the window's members, the decoder and the
// capture device among them, so nothing writes into the snapshot any more.
ExtraControls::~ExtraControls() {
    if (waveView_) waveView_->removeEventFilter(this);
    delete waveView_;
}

void ExtraControls::DebugPanel1Click() {
    debugpanel_.show();
    debugpanel_.raise();
}

void ExtraControls::ShowWaveClick() {
    if (!waveView_) {
        waveView_ = new WaveView(snapshot_, sampleRate_);
        waveView_->installEventFilter(this);
    }
    waveView_->show();
    waveView_->raise();
}

bool ExtraControls::eventFilter(QObject* watched, QEvent* event) {
    if (watched == waveView_) {
        if (event->type() == QEvent::Show) tap_.SetOpen(true);
        if (event->type() == QEvent::Hide) tap_.SetOpen(false);
    }
    return QObject::eventFilter(watched, event);
}
