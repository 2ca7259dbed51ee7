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

private:
    QProgressBar& bar_;
    std::atomic<int> latest_{0};
    std::atomic<bool> updateWaiting_{false};
};
