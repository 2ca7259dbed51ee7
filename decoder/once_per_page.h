// A filter stage on the page path when the bit rate is found by itself: the three chains listen to
// the same audio, and a transmission that two of them decode is passed on once, by the first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "decoder/page_record.h"

class OncePerPage final : public PageSink {
  public:
    // Two chains that report the same page within this much audio heard the same transmission.
    static constexpr std::int64_t kSamePageSeconds = 10;

    explicit OncePerPage(PageSink& next) : next_(next) {}

    // Start of a run: forgets every page. Switched off, every page passes.
    void ResetForRun(bool active);
    // Pages are compared by where in the run's audio they were complete.
    void Accept(const PageRecord& page) override;

  private:
    struct Seen {
        std::uint64_t key = 0;
        std::int32_t bitRate = 0;
        std::int64_t atSample = -1;
    };

    PageSink& next_;
    bool active_ = false;
    std::array<Seen, 16> seen_{};
    std::size_t nextSlot_ = 0;
};
