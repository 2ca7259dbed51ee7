// A channel's FM discriminator: the phase step between neighbouring IQ samples is the
// instantaneous frequency, which halved in rate (each pair averaged) is the audio the decoders
// read. Full deviation (4.5 kHz) comes out at half scale, leaving room for a tuning error.
#pragma once

#include <complex>
#include <span>
#include <vector>

namespace radio {

class FmDiscriminator {
  public:
    // Audio of 1.0 is this far off the channel's centre.
    static constexpr double kFullScaleHz = 9000.0;

    explicit FmDiscriminator(double channelRate);

    // Appends one audio sample for every two channel samples.
    void Process(std::span<const std::complex<float>> samples, std::vector<float>& audio);
    // After a gap: the next sample has no predecessor to step from.
    void Reset();

  private:
    float scale_;
    std::complex<float> last_{};
    bool haveLast_ = false;
    float pending_ = 0.0f;
    bool havePending_ = false;
};

}  // namespace radio
