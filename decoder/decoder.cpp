#include "decoder/decoder.h"

namespace {

constexpr std::array<std::int32_t, 2> kOtherRates = {1200, 2400};
// Two chains that report the same page within this much audio heard the same transmission.
constexpr std::int64_t kSamePageSeconds = 10;

std::uint64_t PageKey(const PageEvent& page) {
    std::uint64_t key = 1469598103934665603ull;  // FNV-1a
    auto mix = [&key](unsigned char byte) { key = (key ^ byte) * 1099511628211ull; };
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<unsigned char>(page.ric >> shift));
    mix(static_cast<unsigned char>(page.function));
    for (char c : page.text) mix(static_cast<unsigned char>(c));
    return key;
}

}  // namespace

Decoder::Decoder(MessageView& view, LevelMeter& meter, const DecoderOptions& options, LogFile& log,
                 Timestamper clockSource)
    : clock(std::move(clockSource)),
      view_(view),
      options_(options),
      log_(log),
      primary_(view, meter, options, log, clock),
      assembler(primary_.assembler),
      synchroniser(primary_.synchroniser),
      slicer(primary_.slicer),
      robust(primary_.robust) {}

void Decoder::ProcessBuffer(SampleBuffer buffer) {
    primary_.ProcessBuffer(buffer);
    for (std::size_t i = 0; i < othersActive_; ++i) others_[i]->ProcessBuffer(buffer);
    samplesSeen_ += static_cast<std::int64_t>(buffer.length);
    if (tap_ == nullptr) return;
    if (primary_.robustActive()) {
        tap_->Tap(buffer, robust.lowLevel(), robust.highLevel());
    } else {
        tap_->Tap(buffer, slicer.lowThreshold, slicer.highThreshold);
    }
}

void Decoder::ResetForRun() {
    const int baud = options_.baud;
    autoRate_ = baud == DecoderOptions::kBaudAuto;
    ChainSettings settings{.bitRate = autoRate_ ? 512 : baud,
                           .correct = options_.correct,
                           .robust = options_.robust};
    if (settings.bitRate != 512 && settings.bitRate != 1200 && settings.bitRate != 2400) {
        settings.bitRate = 512;
    }
    primary_.ResetForRun(settings, sampleRate_);
    primary_.assembler.SetPageSink(&once_);
    othersActive_ = autoRate_ ? kOtherRates.size() : 0;
    for (std::size_t i = 0; i < othersActive_; ++i) {
        if (others_.size() <= i) {
            others_.push_back(std::make_unique<DecodingChain>(view_, noMeter_, options_, log_, clock));
        }
        settings.bitRate = kOtherRates[i];
        others_[i]->ResetForRun(settings, sampleRate_);
        others_[i]->assembler.SetPageSink(&once_);
    }
    samplesSeen_ = 0;
    once_.Clear();
}

void Decoder::SetSampleRate(std::int32_t samplesPerSecond) {
    if (samplesPerSecond <= 0) return;
    sampleRate_ = samplesPerSecond;
    primary_.SetSampleRate(samplesPerSecond);
    for (std::size_t i = 0; i < othersActive_; ++i) others_[i]->SetSampleRate(samplesPerSecond);
}

bool Decoder::OncePerPage::Accept(const PageEvent& page) {
    if (decoder_.autoRate_) {
        const std::uint64_t key = PageKey(page);
        const std::int64_t now = decoder_.samplesSeen_;
        const std::int64_t window = kSamePageSeconds * decoder_.sampleRate_;
        for (const Seen& seen : seen_) {
            if (seen.atSample >= 0 && seen.key == key && seen.bitRate != page.bitRate &&
                now - seen.atSample <= window) {
                return false;
            }
        }
        seen_[next_] = {key, page.bitRate, now};
        next_ = (next_ + 1) % seen_.size();
    }
    return decoder_.sink_ == nullptr || decoder_.sink_->Accept(page);
}
