// Test doubles for the decoder's outputs: a view that keeps its lines, a meter that keeps its
// positions, and a clock that always reads the same.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "common/format_timestamp.h"
#include "common/level_meter.h"
#include "common/message_view.h"

class RecordingView final : public MessageView {
  public:
    void AddLine(std::string_view text) override { lines.emplace_back(text); }
    void Clear() override { lines.clear(); }
    std::vector<std::string> lines;
};

class RecordingMeter final : public LevelMeter {
  public:
    void SetPosition(int position) override { positions.push_back(position); }
    std::vector<int> positions;
};

// Every reception line reads "TIME 512 Bps".
inline Timestamper FixedClock() {
    return Timestamper([] { return std::chrono::system_clock::time_point{}; },
                       std::locale::classic());
}

// What FixedClock's reception line reads.
std::string FixedReceptionLine();
