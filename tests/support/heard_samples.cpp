#include "tests/support/heard_samples.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/capture_format.h"
#include "tests/support/decode_wave_file.h"

namespace {

// Keeps every sample a source hands over, to the last one.
class Keeper final : public SampleSink {
  public:
    explicit Keeper(HeardSamples& samples) : samples_(samples) {}
    void SetSampleRate(std::int32_t samplesPerSecond) override {
        samples_.sampleRate = samplesPerSecond;
    }
    void ProcessBuffer(SampleBuffer buffer) override {
        samples_.bytes.insert(samples_.bytes.end(), buffer.data, buffer.data + buffer.length);
        if (buffer.full != nullptr) {
            samples_.full.insert(samples_.full.end(), buffer.full, buffer.full + buffer.length);
        }
    }
    bool decodesWholeInput() const override { return true; }

  private:
    HeardSamples& samples_;
};

}  // namespace

float HeardSamples::At(std::size_t i) const {
    return full.empty() ? static_cast<float>(bytes[i] - 128) / 128.0F : full[i];
}

HeardSamples HearFile(const std::filesystem::path& path, std::optional<std::string>& failure) {
    HeardSamples samples;
    Keeper keeper(samples);
    failure = DecodeWaveFile(keeper, path);
    // A source hands the full samples with every block or with none.
    if (!samples.full.empty() && samples.full.size() != samples.bytes.size()) {
        failure = path.string() + ": full samples with only some blocks";
    }
    return samples;
}

void FeedFrom(SampleSink& sink, const HeardSamples& samples, std::size_t from) {
    sink.SetSampleRate(samples.sampleRate);
    const auto block = static_cast<std::size_t>(capture::kBufferSize);
    for (std::size_t at = from; at < samples.bytes.size(); at += block) {
        const std::size_t length = std::min(block, samples.bytes.size() - at);
        sink.ProcessBuffer({samples.bytes.data() + at, length,
                            samples.full.empty() ? nullptr : &samples.full[at]});
    }
    sink.EndOfInput();
}

std::vector<double> LevelsAtPeak(const HeardSamples& samples, double peakDbfs) {
    const std::size_t count = samples.bytes.size();
    double mean = 0;
    for (std::size_t i = 0; i < count; ++i) mean += samples.At(i);
    mean = count > 0 ? mean / static_cast<double>(count) : 0.0;
    double peak = 0;
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(samples.At(i) - mean));
    const double gain = peak > 0 ? std::pow(10.0, peakDbfs / 20) / peak : 0.0;
    std::vector<double> levels(count);
    for (std::size_t i = 0; i < count; ++i) levels[i] = (samples.At(i) - mean) * gain * 128.0;
    return levels;
}
