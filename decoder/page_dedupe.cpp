#include "decoder/page_dedupe.h"

#include <algorithm>

namespace {

bool SamePage(const PageRecord& page, Protocol protocol, std::int32_t ric, std::int32_t function,
              const std::string& type, const std::string& text) {
    return page.protocol == protocol && page.ric == ric && page.function == function &&
           page.type == type && page.text == text;
}

}  // namespace

void PageDedupe::ResetForRun(double windowSeconds) {
    windowSeconds_ = windowSeconds > 0.0 ? windowSeconds : 0.0;
    seen_.clear();
}

void PageDedupe::Forget(double now) {
    // Copies come in about the order they were heard; one a little late only stays a while longer.
    while (!seen_.empty() &&
           (seen_.size() > kRemembered || now - seen_.front().shownAt > windowSeconds_)) {
        seen_.pop_front();
    }
}

PageDedupe::Seen* PageDedupe::Find(const PageRecord& page, double now) {
    for (Seen& seen : seen_) {
        if (now - seen.shownAt > windowSeconds_ || now < seen.shownAt - windowSeconds_) continue;
        if (SamePage(page, seen.protocol, seen.ric, seen.function, seen.type, seen.text))
            return &seen;
    }
    return nullptr;
}

void PageDedupe::Accept(const PageRecord& page) {
    // Without a clock for it, a page cannot be compared in time: it goes on as it came.
    if (windowSeconds_ <= 0.0 || page.sampleRate <= 0) {
        next_.Accept(page);
        return;
    }
    const double now = static_cast<double>(page.atSample) / page.sampleRate;
    Forget(now);
    Seen* seen = Find(page, now);
    const bool clean = !page.damaged;
    if (seen != nullptr && (seen->clean || !clean)) {
        ++seen->repeats;
        if (std::find(seen->channelsHz.begin(), seen->channelsHz.end(), page.frequencyHz) ==
            seen->channelsHz.end()) {
            seen->channelsHz.push_back(page.frequencyHz);
        }
        next_.AcceptRepeat(page, {seen->repeats, seen->channelsHz});
        return;
    }
    if (seen != nullptr) {
        // The first clean copy of a page shown damaged: shown in its turn, and the one to repeat.
        seen->clean = true;
        seen->shownAt = now;
        seen->repeats = 0;
        seen->channelsHz = {page.frequencyHz};
    } else {
        seen_.push_back({page.protocol,
                         page.ric,
                         page.function,
                         std::string(page.type),
                         std::string(page.text),
                         clean,
                         now,
                         0,
                         {page.frequencyHz}});
    }
    next_.Accept(page);
}
