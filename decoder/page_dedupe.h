// A filter stage behind the checked decoders: the same page (protocol, RIC, function, type and
// text) heard again within a window, from another bit rate, another channel or a repeat
// transmission, is passed on once. The first copy goes on at once as a page (nothing waits for
// copies that may never come); each later copy within the window goes on as a repeat
// (PageSink::AcceptRepeat) with the count so far and the channels the page came on.
//
// The window runs from the copy passed on, by the pages' own clock (where in the run's audio each
// was complete), so a file decodes the same however fast it is read. A tone-only page and a text
// page to the same RIC differ in type and text: never one page. A damaged copy never stands for a
// clean one: a clean copy after a damaged one is passed on as a page of its own (the clean text is
// shown), and from then on the clean copy is the one later copies repeat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "decoder/page_record.h"

class PageDedupe final : public PageSink {
  public:
    // For the checked decoders unless the user chooses otherwise.
    static constexpr double kDefaultWindowSeconds = 60.0;
    // Pages remembered at most; past it the oldest is forgotten (a window's worth is far less).
    static constexpr std::size_t kRemembered = 4096;

    explicit PageDedupe(PageSink& next) : next_(next) {}

    // Start of a run: forgets every page. A window of 0 (or less) passes every page as it comes.
    void ResetForRun(double windowSeconds);
    void Accept(const PageRecord& page) override;
    // A repeat from a stage before this one goes on as it is.
    void AcceptRepeat(const PageRecord& copy, const PageRepeat& repeat) override {
        next_.AcceptRepeat(copy, repeat);
    }

    double windowSeconds() const { return windowSeconds_; }

  private:
    struct Seen {
        Protocol protocol = Protocol::kPocsag;
        std::int32_t ric = 0;
        std::int32_t function = 0;
        std::string type;
        std::string text;
        bool clean = false;
        double shownAt = 0.0;  // seconds into the run
        std::int32_t repeats = 0;
        std::vector<std::int64_t> channelsHz;
    };

    Seen* Find(const PageRecord& page, double now);
    void Forget(double now);

    PageSink& next_;
    double windowSeconds_ = 0.0;
    std::deque<Seen> seen_;
};
