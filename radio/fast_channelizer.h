// The channeliser: one forward FFT of each block of IQ feeds every channel (fast convolution,
// overlap-save). A channel takes the bins around its frequency through its filter and returns to
// the time domain with one small inverse FFT, at the channel rate; the same bins give its power,
// so that a channel without a carrier costs a sum and no transform.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace radio {

using Iq = std::complex<float>;

class FastChannelizer {
  public:
    // Channels are about this wide and come out at about this rate (the exact rate is
    // sampleRate / decimation()).
    static constexpr double kChannelRate = 24000.0;
    // Bins of one channel's small transform: its output is this many samples a block, a quarter
    // of them the overlap.
    static constexpr std::size_t kSmallSize = 128;
    // The passband each side of a channel's centre: FM at 4.5 kHz deviation at 2400 bit/s with a
    // tuning error of a few kHz.
    static constexpr double kPassbandHz = 9500.0;

    explicit FastChannelizer(double sampleRate);
    ~FastChannelizer();
    FastChannelizer(const FastChannelizer&) = delete;
    FastChannelizer& operator=(const FastChannelizer&) = delete;

    // A channel at this offset from the centre; returns its index. The bin grid is
    // sampleRate / blockSize() wide: what is left is the caller's to shift (residualHz).
    std::size_t AddChannel(double offsetHz);
    double residualHz(std::size_t channel) const { return channels_[channel].residualHz; }

    double sampleRate() const { return sampleRate_; }
    std::size_t decimation() const { return decimation_; }
    double channelRate() const { return sampleRate_ / static_cast<double>(decimation_); }
    // New IQ samples each block takes, and the channel samples each block gives.
    std::size_t hop() const { return hop_; }
    std::size_t outputPerBlock() const { return hop_ / decimation_; }
    std::size_t blockSize() const { return size_; }

    // Takes exactly hop() samples and transforms the block they complete.
    void Transform(std::span<const Iq> samples);
    // The last block's power in the channel's passband, and the noise expected there (from the
    // quietest bins of the whole band), in the same units.
    float ChannelPower(std::size_t channel) const;
    float NoisePower(std::size_t channel) const;
    // The last block's power across the whole band in out.size() equal slices, the lowest
    // frequency first: what a spectrum display shows, from the transform the channels use.
    void BandPower(std::span<float> out) const;
    // The last block's outputPerBlock() samples of the channel, its phase continuous from block
    // to block.
    void Extract(std::size_t channel, std::span<Iq> out);

  private:
    struct Channel {
        std::int64_t bin = 0;
        double residualHz = 0.0;
        std::int64_t passbandBins = 0;
    };
    struct Plans;

    double sampleRate_;
    std::size_t decimation_;
    std::size_t size_;
    std::size_t hop_;
    std::vector<Iq> input_;
    std::vector<Iq> spectrum_;
    std::vector<float> binPower_;
    std::vector<float> sortScratch_;
    float noisePerBin_ = 0.0f;
    std::vector<float> filter_;
    std::vector<Iq> small_;
    std::vector<Channel> channels_;
    std::unique_ptr<Plans> plans_;
    // Blocks transformed, for the phase that keeps each channel continuous across blocks.
    std::int64_t blocks_ = 0;
};

}  // namespace radio
