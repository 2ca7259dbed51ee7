// Discriminator samples to FLEX frames' codewords: finds Sync 1 at 1600 bit/s in either polarity
// with the mode from its code word, takes the levels and the noise from it, follows the symbol
// clock through the frame information word, Sync 2 and the 11 blocks, and reads every bit with its
// reliability (a log-likelihood ratio), de-interleaved into each phase's 88 codewords. A frame
// whose Sync 1 is lost is still read where the last frame's timing puts it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace flex {

enum class FlexMode { k1600x2, k3200x2, k3200x4, k6400x4 };

int ModePhases(FlexMode mode);
int ModeSymbolRate(FlexMode mode);
bool ModeFourLevel(FlexMode mode);

struct SoftWord {
    std::uint32_t bits = 0;               // as received, bit 31 first
    std::array<float, 32> reliability{};  // of bit i (bit 0 the last received)
};

struct ReceivedFrame {
    FlexMode mode = FlexMode::k1600x2;
    bool inverted = false;
    // Sync 1 was not found but the frame was read where the timing predicted it.
    bool predicted = false;
    int syncErrors = 0;
    SoftWord frameInfo;
    std::vector<std::array<SoftWord, 88>> phases;
    std::int64_t endSample = 0;  // the frame's last symbol ends here
    // The samples stopped before the frame's end: what was read past there is not the frame's.
    bool cut = false;
};

class FlexDemodulator {
  public:
    using FrameHandler = std::function<void(const ReceivedFrame&)>;

    explicit FlexDemodulator(FrameHandler handler) : handler_(std::move(handler)) {}

    void SetSampleRate(std::int32_t sampleRate);
    // Samples around 0, full scale ±1.
    void Process(const float* samples, std::size_t count);
    // The input has ended: a frame under way is read with what arrived.
    void Finish();
    // The samples stop here and resume later (a radio channel's gap): a frame under way is read
    // with what arrived, marked cut, and the search starts afresh after the gap, so that no frame
    // is read across it.
    void Interrupt();
    void Reset();

  private:
    // Grows without writing zeros first: the running sum writes every new element at once.
    template <typename T>
    struct Unfilled : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = Unfilled<U>;
        };
        template <typename U>
        void construct(U* at) noexcept {
            ::new (static_cast<void*>(at)) U;
        }
    };
    struct Sync {
        double end = 0;  // where the last bit of the 64-bit pattern ends, in samples
        FlexMode mode = FlexMode::k1600x2;
        bool inverted = false;
        int errors = 0;
        bool predicted = false;
    };
    struct Levels {
        double dc = 0;
        double outer = 0;
        double sigma2 = 0;  // noise variance of one 1600-symbol average
    };

    // The sum of the samples up to `at` (in samples, fractions taken linearly), and the mean over
    // `length` samples ending there, for the readings of the pattern.
    double Integral(double at) const {
        const double rel = at - static_cast<double>(base_);
        if (rel <= 0) return prefix_.front();
        const auto i = static_cast<std::int64_t>(rel);
        const auto n = static_cast<std::size_t>(i);
        if (n + 1 >= prefix_.size()) return prefix_.back();
        return prefix_[n] + (rel - static_cast<double>(i)) * (prefix_[n + 1] - prefix_[n]);
    }
    double Average(double end, double length) const {
        return (Integral(end) - Integral(end - length)) / length;
    }
    std::uint64_t PatternBits(double end, double* dc) const;
    bool Matches(std::uint64_t bits, Sync& sync, int tolerance) const;
    bool TrySync(double end, int tolerance, Sync& sync) const;
    bool Near(std::uint64_t bits) const;
    bool Scan(double available);
    double Refine(const Sync& sync) const;
    Levels Measure(const Sync& sync) const;
    void ReadFrame(const Sync& sync);
    // The samples received so far, as a position.
    double Available() const {
        return static_cast<double>(base_) + static_cast<double>(prefix_.size() - 1);
    }
    void Trim();

    FrameHandler handler_;
    double rate_ = 0;
    double symbol_ = 0;  // samples per 1600-baud symbol
    // prefix_[i]: the sum of the samples before absolute sample base_ + i (since the run began);
    // a sample is the difference of two neighbours.
    std::vector<double, Unfilled<double>> prefix_;
    std::int64_t base_ = 0;
    double searchAt_ = 0;  // the next pattern end to try
    // The search's bits, a quarter symbol apart in turn, and how many tries have filled them.
    std::array<std::uint64_t, 4> quarters_{};
    std::size_t quarter_ = 0;
    std::size_t filled_ = 0;
    // The running sum at the ends of the last tries, more than 64 symbols' worth (a power of two,
    // indexed by a mask).
    std::array<double, 512> ends_{};
    bool pending_ = false;
    Sync pendingSync_;
    // Where the next frame's pattern should end, after a frame read well; 0: none expected.
    double predicted_ = 0;
    FlexMode lastMode_ = FlexMode::k1600x2;
    bool lastInverted_ = false;
};

}  // namespace flex
