#include "flex/flex_demodulator.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "decoder/soft_decode.h"
#include "flex/flex_word.h"

namespace flex {
namespace {

constexpr std::uint32_t kSyncMiddle = 0xA6C6AAAA;
constexpr int kPatternBits = 64;
// Wrong bits of 64 at which a pattern counts as found while searching, and where the last frame's
// timing says it must be.
constexpr int kSearchTolerance = 6;
constexpr int kPredictedTolerance = 24;
// The shift registers' bits were each taken against the centre line of their own moment: they may
// differ from the exact reading in a bit or two more.
constexpr int kNearTolerance = kSearchTolerance + 4;
// The pattern is matched on its first 64 bits (A, B and the complement of the code); the last 16
// (the rest of A's complement) are passed over.
constexpr int kPassedOver = 16;
// After the pattern: the frame information word, Sync 2 and the blocks take 1.815 s; a frame takes
// 1.875 s from pattern to pattern.
constexpr double kAfterPattern = 1.815;
constexpr double kFramePeriod = 1.875;
// How hard the symbol clock follows the timing error each symbol.
constexpr double kClockGain = 0.03;
// The noise is never taken as less than this share of the outer level, so that a clean signal's
// bits stay finitely sure.
constexpr double kNoiseFloor = 0.05;
constexpr float kMostSure = 100;
constexpr double kLeastTrim = 4096;

constexpr std::array<std::uint16_t, 4> kCodes{0x870C, 0x7B18, 0xB068, 0xDEA0};

std::uint64_t Pattern(FlexMode mode) {
    const std::uint64_t code = kCodes[static_cast<std::size_t>(mode)];
    return code << 48 | static_cast<std::uint64_t>(kSyncMiddle) << 16 | (~code & 0xFFFF);
}

// Set bits, by halves: without a popcount instruction in the target, std::popcount calls a
// library routine, and the search asks this at every try.
int BitCount(std::uint32_t v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int>((v * 0x01010101u) >> 24);
}

// Every mode's pattern has the same 32 bits in its middle: a register far from them, either way
// up, is far from every pattern. This spares the search most of its comparisons.
inline bool NearMiddle(std::uint64_t bits) {
    const int middle = BitCount(static_cast<std::uint32_t>(bits >> 16) ^ kSyncMiddle);
    return std::min(middle, 32 - middle) <= kNearTolerance;
}

float Sure(double llr) {
    return static_cast<float>(std::min<double>(std::fabs(llr), kMostSure));
}

}  // namespace

int ModePhases(FlexMode mode) {
    switch (mode) {
        case FlexMode::k1600x2:
            return 1;
        case FlexMode::k3200x2:
        case FlexMode::k3200x4:
            return 2;
        case FlexMode::k6400x4:
            return 4;
    }
    return 1;
}

int ModeSymbolRate(FlexMode mode) {
    return mode == FlexMode::k3200x2 || mode == FlexMode::k6400x4 ? 3200 : 1600;
}

bool ModeFourLevel(FlexMode mode) {
    return mode == FlexMode::k3200x4 || mode == FlexMode::k6400x4;
}

void FlexDemodulator::SetSampleRate(std::int32_t sampleRate) {
    if (sampleRate == rate_) return;
    rate_ = sampleRate;
    symbol_ = rate_ / 1600.0;
    Reset();
}

void FlexDemodulator::Reset() {
    prefix_.assign(1, 0.0);
    base_ = 0;
    searchAt_ = (kPatternBits + 2) * symbol_;
    pending_ = false;
    predicted_ = 0;
    filled_ = 0;
}

bool FlexDemodulator::Near(std::uint64_t bits) const {
    if (!NearMiddle(bits)) return false;
    Sync ignored;
    return Matches(bits, ignored, kNearTolerance);
}

std::uint64_t FlexDemodulator::PatternBits(double end, double* dc) const {
    std::array<double, kPatternBits> y{};
    double sum = 0;
    for (int k = 0; k < kPatternBits; ++k) {
        y[static_cast<std::size_t>(k)] = Average(end - (kPatternBits - 1 - k) * symbol_, symbol_);
        sum += y[static_cast<std::size_t>(k)];
    }
    // The pattern holds as many ones as zeros: its mean is the centre line.
    const double centre = sum / kPatternBits;
    std::uint64_t bits = 0;
    for (int k = 0; k < kPatternBits; ++k)
        bits = bits << 1 | (y[static_cast<std::size_t>(k)] > centre);
    if (dc != nullptr) *dc = centre;
    return bits;
}

// Sent against the data's polarity: a signal whose data read upright shows the complement. The
// middle 32 bits are the same in every mode's pattern, so they are counted once; the code's 32
// bits (its first 16 and the complement's last 16) once a mode.
bool FlexDemodulator::Matches(std::uint64_t bits, Sync& sync, int tolerance) const {
    const int middleInverted = BitCount(static_cast<std::uint32_t>(bits >> 16) ^ kSyncMiddle);
    const auto codeBits = static_cast<std::uint32_t>((bits >> 48) << 16 | (bits & 0xFFFF));
    int best = tolerance + 1;
    for (std::size_t m = 0; m < kCodes.size(); ++m) {
        const std::uint32_t code = kCodes[m];
        const int codeInverted = BitCount(codeBits ^ (code << 16 | (~code & 0xFFFF)));
        for (bool inverted : {false, true}) {
            const int errors =
                inverted ? middleInverted + codeInverted : 64 - middleInverted - codeInverted;
            if (errors < best) {
                best = errors;
                sync.mode = static_cast<FlexMode>(m);
                sync.inverted = inverted;
                sync.errors = errors;
            }
        }
    }
    return best <= tolerance;
}

bool FlexDemodulator::TrySync(double end, int tolerance, Sync& sync) const {
    sync.end = end;
    return Matches(PatternBits(end, nullptr), sync, tolerance);
}

// The pattern's end where its bits agree best with their expected levels.
double FlexDemodulator::Refine(const Sync& sync) const {
    const std::uint64_t expected = sync.inverted ? Pattern(sync.mode) : ~Pattern(sync.mode);
    // The sum of the signed symbol means, as the running sum at the symbol boundaries j symbols
    // before the end, each weighted by the change of sign there (zero where two bits agree).
    auto sign = [&](int fromEnd) {
        if (fromEnd < 0 || fromEnd >= kPatternBits) return 0.0;
        return ((expected >> fromEnd) & 1) ? 1.0 : -1.0;
    };
    std::array<std::pair<int, double>, kPatternBits + 1> edges{};
    std::size_t edgeCount = 0;
    for (int j = 0; j <= kPatternBits; ++j) {
        const double weight = sign(j) - sign(j - 1);
        if (weight != 0) edges[edgeCount++] = {j, weight};
    }
    std::vector<double> ends;
    for (double at = sync.end - 0.6 * symbol_; at <= sync.end + 0.6 * symbol_; at += 0.25)
        ends.push_back(at);
    // Edge by edge across all the ends: each end's sum takes its terms in the same order, and the
    // ends' sums grow side by side instead of one long chain of additions each.
    std::vector<double> sums(ends.size(), 0.0);
    for (std::size_t e = 0; e < edgeCount; ++e) {
        const double back = edges[e].first * symbol_;
        const double weight = edges[e].second;
        for (std::size_t k = 0; k < ends.size(); ++k) sums[k] += weight * Integral(ends[k] - back);
    }
    double bestAt = sync.end;
    double best = -1e300;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        if (sums[k] > best) {
            best = sums[k];
            bestAt = ends[k];
        }
    }
    return bestAt;
}

FlexDemodulator::Levels FlexDemodulator::Measure(const Sync& sync) const {
    const std::uint64_t expected = sync.inverted ? Pattern(sync.mode) : ~Pattern(sync.mode);
    std::array<double, kPatternBits> y{};
    double sum = 0;
    for (int k = 0; k < kPatternBits; ++k) {
        y[static_cast<std::size_t>(k)] =
            Average(sync.end - (kPatternBits - 1 - k) * symbol_, symbol_);
        sum += y[static_cast<std::size_t>(k)];
    }
    Levels levels;
    levels.dc = sum / kPatternBits;
    auto sign = [&](int k) { return ((expected >> (kPatternBits - 1 - k)) & 1) ? 1.0 : -1.0; };
    for (int k = 0; k < kPatternBits; ++k)
        levels.outer += sign(k) * (y[static_cast<std::size_t>(k)] - levels.dc) / kPatternBits;
    levels.outer = std::max(levels.outer, 1e-6);
    for (int k = 0; k < kPatternBits; ++k) {
        const double r = y[static_cast<std::size_t>(k)] - levels.dc - sign(k) * levels.outer;
        levels.sigma2 += r * r / (kPatternBits - 1);
    }
    levels.sigma2 = std::max(levels.sigma2, std::pow(kNoiseFloor * levels.outer, 2));
    return levels;
}

void FlexDemodulator::ReadFrame(const Sync& sync) {
    const Levels levels = Measure(sync);
    const double polarity = sync.inverted ? -1.0 : 1.0;
    const double outer = levels.outer;
    // The reader runs on positions within the kept history and on the running sum's raw array: the
    // clock's correction of one symbol sets where the next is read, so each symbol waits for the
    // last, and every step spared on that path is spared on every symbol. The whole sample under a
    // position is taken first from where the position would be without the last correction, known
    // a symbol early; the correction seldom moves it past a sample's edge, and where it does, the
    // sample is found again.
    const double* sums = prefix_.data();
    const auto last = static_cast<std::int64_t>(prefix_.size()) - 1;
    auto integral = [sums, last](double at, double near) {
        const auto i = static_cast<std::int64_t>(near);
        const double fraction = at - static_cast<double>(i);
        // One test for the usual case: the guess was right and the sample lies inside the history
        // (a position at 0 comes out as the history's first sum all the same).
        if (fraction >= 0 && fraction < 1 &&
            static_cast<std::uint64_t>(i) < static_cast<std::uint64_t>(last)) [[likely]] {
            return sums[i] + fraction * (sums[i + 1] - sums[i]);
        }
        if (at <= 0) return sums[0];
        const auto whole = static_cast<std::int64_t>(at);
        if (whole >= last) return sums[last];
        return sums[whole] + (at - static_cast<double>(whole)) * (sums[whole + 1] - sums[whole]);
    };
    double start = sync.end - static_cast<double>(base_);
    double uncorrected = start;
    double prevSum = 0;
    bool havePrev = false;

    // One symbol of `length` samples: its average against the centre line, upright, with the
    // clock nudged by how far its middle crossing sits from where it should. The nudge is the
    // change of the symbol's sum times the crossing's mean, from one product prepared beside it.
    // Divisions are slow beside the rest: the fixed ones are done once, as products.
    const double clockScale = kClockGain / (4 * outer * outer);
    auto symbolAt = [&](double length, double perSample) {
        const double end = start + length;
        const double sum = integral(end, uncorrected + length) - integral(start, uncorrected);
        if (havePrev) {
            const double half = length / 2;
            const double mid = (integral(start + half, uncorrected + half) -
                                integral(start - half, uncorrected - half)) *
                                   perSample -
                               levels.dc;
            const double error = (sum - prevSum) * (mid * clockScale);
            start = end - std::clamp(error, -0.1 * length, 0.1 * length);
        } else {
            start = end;
        }
        uncorrected = end;
        prevSum = sum;
        havePrev = true;
        return polarity * (sum * perSample - levels.dc);
    };
    auto twoLevel = [&](double y, double sureScale, float& sure) {
        sure = Sure(sureScale * y);
        return y > 0 ? 1u : 0u;
    };
    // Max-log ratios of the Gray-coded pair: outer high 10, inner high 11, inner low 01, outer
    // low 00.
    const std::array<double, 4> level{-outer, -outer / 3, outer, outer / 3};
    auto fourLevel = [&](double y, double halfPrecision, float& sureHigh, float& sureLow) {
        std::array<double, 4> d{};
        for (std::size_t v = 0; v < 4; ++v) d[v] = (y - level[v]) * (y - level[v]);
        const double high = (std::min(d[0], d[1]) - std::min(d[2], d[3])) * halfPrecision;
        const double low = (std::min(d[0], d[2]) - std::min(d[1], d[3])) * halfPrecision;
        sureHigh = Sure(high);
        sureLow = Sure(low);
        return (high > 0 ? 2u : 0u) | (low > 0 ? 1u : 0u);
    };
    auto put = [](SoftWord& word, int bitFromFirst, std::uint32_t bit, float sure) {
        const int at = 31 - bitFromFirst;
        word.bits |= bit << at;
        word.reliability[static_cast<std::size_t>(at)] = sure;
    };

    const double perSymbol = 1 / symbol_;
    for (int i = 0; i < kPassedOver; ++i) symbolAt(symbol_, perSymbol);

    ReceivedFrame frame;
    frame.mode = sync.mode;
    frame.inverted = sync.inverted;
    frame.predicted = sync.predicted;
    frame.syncErrors = sync.errors;
    for (int j = 0; j < 32; ++j) {
        float sure = 0;
        const std::uint32_t bit =
            twoLevel(symbolAt(symbol_, perSymbol), 2 * outer / levels.sigma2, sure);
        put(frame.frameInfo, j, bit, sure);
    }

    const int rate = ModeSymbolRate(sync.mode);
    const bool four = ModeFourLevel(sync.mode);
    const double length = rate_ / rate;
    // White noise averaged over a shorter symbol keeps more of its variance.
    const double sigma2 = levels.sigma2 * symbol_ / length;
    const double perLength = 1 / length;
    const double twoLevelScale = 2 * outer / sigma2;
    const double halfPrecision = 1 / (2 * sigma2);
    havePrev = false;
    for (int i = 0; i < rate / 40; ++i) symbolAt(length, perLength);

    frame.phases.assign(static_cast<std::size_t>(ModePhases(sync.mode)), {});
    for (int block = 0; block < 11; ++block) {
        for (int k = 0; k < 256; ++k) {
            auto& words = frame.phases;
            const auto word = static_cast<std::size_t>(block * 8 + k % 8);
            const int bitFromFirst = k / 8;
            const int symbolsPerBit = rate / 1600;
            for (int s = 0; s < symbolsPerBit; ++s) {
                const double y = symbolAt(length, perLength);
                if (!four) {
                    float sure = 0;
                    const std::uint32_t bit = twoLevel(y, twoLevelScale, sure);
                    put(words[static_cast<std::size_t>(s)][word], bitFromFirst, bit, sure);
                } else {
                    float high = 0;
                    float low = 0;
                    const std::uint32_t pair = fourLevel(y, halfPrecision, high, low);
                    put(words[static_cast<std::size_t>(2 * s)][word], bitFromFirst, pair >> 1,
                        high);
                    put(words[static_cast<std::size_t>(2 * s + 1)][word], bitFromFirst, pair & 1,
                        low);
                }
            }
        }
    }
    const double t = start + static_cast<double>(base_);
    frame.endSample = static_cast<std::int64_t>(std::lround(t));
    frame.cut = t > Available() + 1;

    const CheckedCodeword fiw =
        SoftCorrectCodeword(frame.frameInfo.bits, frame.frameInfo.reliability, true);
    const bool fiwGood = !fiw.quality.uncorrectable && NibbleChecksumOk(DataBits(fiw.codeword));
    predicted_ = fiwGood ? sync.end + kFramePeriod * rate_ : 0;
    lastMode_ = sync.mode;
    lastInverted_ = sync.inverted;
    searchAt_ = t + 8 * symbol_;
    filled_ = 0;
    handler_(frame);
}

void FlexDemodulator::Process(const float* samples, std::size_t count) {
    if (rate_ <= 0) return;
    // Grown, not reserved to the exact size: that would move the whole history at every call.
    // Four samples' partial sums first, then one addition of the running sum per four: the sum's
    // chain of additions, not the samples, sets the pace.
    if (prefix_.capacity() < prefix_.size() + count)
        prefix_.reserve(std::max(2 * prefix_.capacity(), prefix_.size() + count));
    // Sized once and written through a pointer: a push per sample checks the room every time.
    const std::size_t from = prefix_.size();
    prefix_.resize(from + count);
    double* out = prefix_.data() + from;
    double sum = prefix_[from - 1];
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const double a = samples[i];
        const double b = a + samples[i + 1];
        const double c = b + samples[i + 2];
        const double d = c + samples[i + 3];
        out[i] = sum + a;
        out[i + 1] = sum + b;
        out[i + 2] = sum + c;
        out[i + 3] = sum + d;
        sum += d;
    }
    for (; i < count; ++i) {
        sum += samples[i];
        out[i] = sum;
    }
    const double available = Available();
    const double step = symbol_ / 4;
    for (;;) {
        if (pending_) {
            if (pendingSync_.end + kAfterPattern * rate_ + 2 * symbol_ > available) break;
            pending_ = false;
            ReadFrame(pendingSync_);
            continue;
        }
        if (!Scan(available)) break;
        Sync sync;
        const std::uint64_t bits = quarters_[(quarter_ - 1) & (quarters_.size() - 1)];
        if (filled_ >= kPatternBits * quarters_.size() && Near(bits) &&
            TrySync(searchAt_, kSearchTolerance, sync)) {
            sync.end = Refine(sync);
            pendingSync_ = sync;
            pending_ = true;
            continue;
        }
        if (predicted_ > 0 && searchAt_ > predicted_ + 0.75 * symbol_) {
            // Sync 1 did not show where the last frame said: read the frame there if its pattern
            // is recognisable at all, in the last polarity.
            Sync guess;
            guess.end = predicted_;
            predicted_ = 0;
            if (Matches(PatternBits(guess.end, nullptr), guess, kPredictedTolerance) &&
                guess.inverted == lastInverted_) {
                guess.predicted = true;
                guess.end = Refine(guess);
                pendingSync_ = guess;
                pending_ = true;
                continue;
            }
        }
        searchAt_ += step;
    }
    Trim();
}

// Four tries a symbol: each try's bit joins the shift register of its quarter, which then holds
// the bits a whole symbol apart that end there. Only where a register comes near a pattern is the
// pattern read exactly. The tries run here on local copies, the bare running sum and only the
// first, cheapest test of nearness; the loop leaves after the try that needs more (its bit taken,
// searchAt_ still on it), or where the samples end.
bool FlexDemodulator::Scan(double available) {
    const double* sums = prefix_.data();
    const auto last = static_cast<std::int64_t>(prefix_.size()) - 1;
    const auto origin = static_cast<double>(base_);
    auto integral = [sums, last, origin](double at) {
        const double rel = at - origin;
        if (rel <= 0) return sums[0];
        const auto i = static_cast<std::int64_t>(rel);
        if (i >= last) return sums[last];
        return sums[i] + (rel - static_cast<double>(i)) * (sums[i + 1] - sums[i]);
    };
    constexpr std::size_t kQuarters = std::tuple_size_v<decltype(quarters_)>;
    constexpr std::size_t kBack = kQuarters * kPatternBits;
    constexpr std::size_t kMask = std::tuple_size_v<decltype(ends_)> - 1;
    const double step = symbol_ / 4;
    const double deadline = predicted_ > 0 ? predicted_ + 0.75 * symbol_ : HUGE_VAL;
    double at = searchAt_;
    std::size_t filled = filled_;
    std::size_t quarter = quarter_;
    bool stopped = false;
    for (;; at += step) {
        if (at + symbol_ + 1 > available) break;
        // The last symbol's mean against the mean of the last 64 symbols (the centre line), both
        // times the symbol's length, from three points of the running sum; once the search has
        // gone a pattern's length, the two earlier points are those of earlier tries.
        const double end = integral(at);
        const bool remembered = filled >= kBack;
        const double symbolStart =
            remembered ? ends_[(filled - kQuarters) & kMask] : integral(at - symbol_);
        const double patternStart =
            remembered ? ends_[(filled - kBack) & kMask] : integral(at - kPatternBits * symbol_);
        ends_[filled & kMask] = end;
        const double lastSymbol = end - symbolStart;
        const double centre = (end - patternStart) / kPatternBits;
        std::uint64_t& bits = quarters_[quarter];
        bits = bits << 1 | (lastSymbol > centre ? 1u : 0u);
        quarter = (quarter + 1) & (kQuarters - 1);
        ++filled;
        if ((filled >= kBack && NearMiddle(bits)) || at > deadline) {
            stopped = true;
            break;
        }
    }
    searchAt_ = at;
    filled_ = filled;
    quarter_ = quarter;
    return stopped;
}

void FlexDemodulator::Finish() {
    if (pending_) {
        pending_ = false;
        ReadFrame(pendingSync_);
    }
}

void FlexDemodulator::Interrupt() {
    Finish();
    predicted_ = 0;
    filled_ = 0;
    searchAt_ = std::max(searchAt_, Available() + (kPatternBits + 2) * symbol_);
}

void FlexDemodulator::Trim() {
    double keep = pending_ ? pendingSync_.end : searchAt_;
    if (predicted_ > 0) keep = std::min(keep, predicted_);
    const double from = keep - (kPatternBits + 4) * symbol_;
    const double drop = std::floor(from - static_cast<double>(base_));
    // Trims once as much can go as stays, and no less than a few thousand samples: each trim moves
    // what is kept, and a short history stays in the processor's nearest caches.
    if (drop < kLeastTrim || drop < static_cast<double>(prefix_.size()) - drop) return;
    const auto n =
        static_cast<std::size_t>(std::min<double>(drop, static_cast<double>(prefix_.size() - 1)));
    prefix_.erase(prefix_.begin(), prefix_.begin() + static_cast<std::ptrdiff_t>(n));
    base_ += static_cast<std::int64_t>(n);
}

}  // namespace flex
