#include "decoder/rate_lanes.h"

#include <algorithm>

void RateLanes::Reset(std::size_t chains) {
    chains_ = std::min(chains, kMaxChains);
    lanes_.fill({});
}

void RateLanes::SyncSeen(std::size_t index, int wrongBits, bool preamble) {
    if (index >= chains_) return;
    Lane& lane = lanes_[index];
    const auto wrong = static_cast<float>(wrongBits);
    if (lane.synchronised) {
        lane.syncErrors = (lane.syncErrors + wrong) / 2;
    } else {
        lane.syncErrors = wrong;
        lane.preamble = preamble;
    }
    lane.synchronised = true;
}

void RateLanes::SyncLost(std::size_t index) {
    if (index < chains_) lanes_[index].synchronised = false;
}

bool RateLanes::HeldByAnother(std::size_t index) const {
    if (index >= chains_) return false;
    const Lane& own = lanes_[index];
    for (std::size_t i = 0; i < chains_; ++i) {
        if (i == index || !lanes_[i].synchronised) continue;
        const Lane& other = lanes_[i];
        if (!own.synchronised || (other.preamble && !own.preamble)) return true;
        // A tie leaves both chains their pages: neither can be told from the other.
        if (other.preamble == own.preamble && other.syncErrors < own.syncErrors) return true;
    }
    return false;
}
