// ProgressBar1 as the slicer's LevelMeter. Positions from the capture thread are handed to the
// GUI thread; only the newest one matters, so at most one update waits at a time.
#pragma once

#include <QProgressBar>
#include <atomic>

#include "common/level_meter.h"

class LevelBar final : public LevelMeter {
  public:
    explicit LevelBar(QProgressBar& bar);
    void SetPosition(int position) override;
    // Back to zero at the end of a run, through the same queued update as the capture thread's
    // positions, so that one of those still waiting cannot put the last level back.
    void Reset();

  private:
    void PostUpdate();

    QProgressBar& bar_;
    std::atomic<int> latest_{0};
    std::atomic<bool> updateWaiting_{false};
};
