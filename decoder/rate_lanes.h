// Auto-rate listening keeps each rate's chain in its own lane: the same samples cannot carry two
// transmissions at once, so while one chain is synchronised on a transmission, a chain of another
// rate synchronises inside it only on a preamble of its own, and shows no page while the other
// holds the lane. Of two chains synchronised at once, one that found its own preamble holds the
// lane against one that did not, and otherwise the one whose sync codewords come with fewer wrong
// bits (a chain of another rate reads the transmission's bits halved or doubled, and its sync
// codewords only by chance).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class RateLanes {
  public:
    static constexpr std::size_t kMaxChains = 3;

    // Start of a run: `chains` chains, none synchronised.
    void Reset(std::size_t chains);
    // Chain `index` found or checked a sync codeword with this many wrong bits; `preamble`: it
    // found the preamble before the sync codeword that started its reception.
    void SyncSeen(std::size_t index, int wrongBits, bool preamble);
    // Chain `index` is no longer synchronised.
    void SyncLost(std::size_t index);
    // Whether a chain other than `index` holds the lane against it: synchronised, and (when
    // `index` is synchronised too) with the better claim.
    bool HeldByAnother(std::size_t index) const;

  private:
    struct Lane {
        bool synchronised = false;
        bool preamble = false;
        // Wrong bits of the recent sync codewords, the latest weighing half.
        float syncErrors = 0;
    };
    std::array<Lane, kMaxChains> lanes_{};
    std::size_t chains_ = 0;
};
