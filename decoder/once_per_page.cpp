#include "decoder/once_per_page.h"

namespace {

std::uint64_t PageKey(const PageRecord& page) {
    std::uint64_t key = 1469598103934665603ull;  // FNV-1a
    auto mix = [&key](unsigned char byte) { key = (key ^ byte) * 1099511628211ull; };
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<unsigned char>(page.ric >> shift));
    mix(static_cast<unsigned char>(page.function));
    // The same page on two channels is two pages.
    for (int shift = 0; shift < 64; shift += 8)
        mix(static_cast<unsigned char>(page.frequencyHz >> shift));
    for (char c : page.text) mix(static_cast<unsigned char>(c));
    return key;
}

}  // namespace

void OncePerPage::ResetForRun(bool active) {
    active_ = active;
    seen_.fill({});
    nextSlot_ = 0;
}

void OncePerPage::Accept(const PageRecord& page) {
    if (active_) {
        const std::uint64_t key = PageKey(page);
        const std::int64_t window = kSamePageSeconds * page.sampleRate;
        for (const Seen& seen : seen_) {
            if (seen.atSample >= 0 && seen.key == key && seen.bitRate != page.bitRate &&
                page.atSample - seen.atSample <= window) {
                return;
            }
        }
        seen_[nextSlot_] = {key, page.bitRate, page.atSample};
        nextSlot_ = (nextSlot_ + 1) % seen_.size();
    }
    next_.Accept(page);
}
