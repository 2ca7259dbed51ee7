// The input level bar: 0 to 128, the downward swing of the signal.
#pragma once

class LevelMeter {
  public:
    virtual ~LevelMeter() = default;
    virtual void SetPosition(int position) = 0;
};

// For callers that show no level.
class NullLevelMeter final : public LevelMeter {
  public:
    void SetPosition(int) override {}
};
