#include "decoder/decoder.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::array<std::int32_t, 2> kOtherRates = {1200, 2400};
}  // namespace

Decoder::Decoder(MessageView& view, LevelMeter& meter, const DecoderOptions& options, LogFile& log,
                 Timestamper clockSource)
    : clock(std::move(clockSource)),
      options_(options),
      output_(view, options, log, clock),
      primary_(output_, meter, options, clock) {
    primary_.SetPageSink(once_);
    once_.SetSampleRate(sampleRate_);
}

void Decoder::ProcessBuffer(SampleBuffer buffer) {
    if (anyRobust_) integral_.Append(buffer);
    primary_.ProcessBuffer(buffer, integral_);
    for (std::size_t i = 0; i < othersActive_; ++i) others_[i]->ProcessBuffer(buffer, integral_);
    once_.Advance(buffer.length);
    if (tap_ == nullptr) return;
    if (primary_.robustActive()) {
        tap_->Tap(buffer, robust().lowLevel(), robust().highLevel());
    } else {
        tap_->Tap(buffer, slicer().lowThreshold(), slicer().highThreshold());
    }
}

void Decoder::ResetForRun() {
    const int baud = options_.baud;
    const bool autoRate = baud == DecoderOptions::kBaudAuto;
    ChainSettings settings{.bitRate = autoRate ? 512 : baud,
                           .correct = options_.correct,
                           .robust = options_.robust,
                           .checked = options_.correct || options_.robust || baud != 512};
    if (settings.bitRate != 512 && settings.bitRate != 1200 && settings.bitRate != 2400) {
        settings.bitRate = 512;
    }
    output_.ResetForRun();
    once_.ResetForRun(autoRate);
    primary_.ResetForRun(settings, sampleRate_);
    othersActive_ = autoRate ? kOtherRates.size() : 0;
    for (std::size_t i = 0; i < othersActive_; ++i) {
        if (others_.size() <= i) {
            others_.push_back(std::make_unique<DecodingChain>(output_, noMeter_, options_, clock));
            others_.back()->SetPageSink(once_);
        }
        settings.bitRate = kOtherRates[i];
        others_[i]->ResetForRun(settings, sampleRate_);
    }
    ResetIntegral();
}

void Decoder::ResetIntegral() {
    double history = 0;
    anyRobust_ = primary_.robustActive();
    if (anyRobust_) history = primary_.robust().HistoryNeeded();
    for (std::size_t i = 0; i < othersActive_; ++i) {
        if (!others_[i]->robustActive()) continue;
        anyRobust_ = true;
        history = std::max(history, others_[i]->robust().HistoryNeeded());
    }
    integral_.Configure(history);
}

void Decoder::EndOfInput() {
    primary_.EndOfInput();
    for (std::size_t i = 0; i < othersActive_; ++i) others_[i]->EndOfInput();
}

bool Decoder::decodesWholeInput() const {
    return primary_.checked();
}

void Decoder::SetSampleRate(std::int32_t samplesPerSecond) {
    primary_.SetSampleRate(samplesPerSecond);
    for (std::size_t i = 0; i < othersActive_; ++i) others_[i]->SetSampleRate(samplesPerSecond);
    // A rate that is no rate leaves the bit timing as the classic rule makes it, and nothing else.
    if (samplesPerSecond <= 0) return;
    const bool changed = samplesPerSecond != sampleRate_;
    sampleRate_ = samplesPerSecond;
    once_.SetSampleRate(samplesPerSecond);
    // The receivers have started afresh at the new rate.
    if (changed) ResetIntegral();
}
