// The debug panel's live wave: the latest 100 ms of input samples with the two thresholds of the
// front end drawn over them, so a user can see whether level and polarity are right. It reads the
// WaveSnapshot from a GUI-thread timer; nothing here runs on the audio thread.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

#include "app/debug/wave_snapshot.h"

class WaveView final : public QWidget {
    Q_OBJECT

  public:
    // sampleRate gives the input's current rate, to show 100 ms of it.
    WaveView(WaveSnapshot& snapshot, std::function<int()> sampleRate, QWidget* parent = nullptr);

    // The frame last painted (for tests): samples shown and thresholds.
    const WaveFrame& shown() const { return shown_; }
    std::size_t samplesShown() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Refresh();

    WaveSnapshot& snapshot_;
    std::function<int()> sampleRate_;
    QTimer timer_;
    WaveFrame shown_;
};
