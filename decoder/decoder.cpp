#include "decoder/decoder.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::array<std::int32_t, 2> kOtherRates = {1200, 2400};
}  // namespace

Decoder::Decoder(MessageView& view, LevelMeter& meter, const DecoderOptions& options,
                 PageSink& pages, Timestamper clockSource)
    : clock(std::move(clockSource)),
      options_(options),
      output_(view, options, clock),
      stamp_(*this, pages),
      primary_(output_, stamp_, meter, options, clock) {}

void Decoder::Stamp::Accept(const PageRecord& page) {
    if (decoder_.othersActive_ > 0 && page.protocol == Protocol::kPocsag) {
        const auto other = std::find(kOtherRates.begin(), kOtherRates.end(), page.bitRate);
        const std::size_t lane = other == kOtherRates.end()
                                     ? 0
                                     : 1 + static_cast<std::size_t>(other - kOtherRates.begin());
        if (decoder_.lanes_.HeldByAnother(lane)) return;
    }
    PageRecord stamped = page;
    // A side receiver's page takes the time it leaves here.
    if (page.protocol != Protocol::kPocsag) stamped.received = decoder_.clock.Now();
    stamped.position = decoder_.Seconds(decoder_.samples_);
    stamped.atSample = decoder_.samples_;
    stamped.sampleRate = decoder_.sampleRate_;
    next_.Accept(stamped);
}

void Decoder::ProcessBuffer(SampleBuffer buffer) {
    if (Pocsag()) {
        if (anyRobust_) integral_.Append(buffer);
        primary_.ProcessBuffer(buffer, integral_);
        for (std::size_t i = 0; i < othersActive_; ++i)
            others_[i]->ProcessBuffer(buffer, integral_);
    }
    if (Flex()) flex_->ProcessBuffer(buffer);
    samples_ += static_cast<std::int64_t>(buffer.length);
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
    protocol_ = options_.protocol;
    if (protocol_ != DecoderOptions::kProtocolFlex && protocol_ != DecoderOptions::kProtocolAuto) {
        protocol_ = DecoderOptions::kProtocolPocsag;
    }
    if (protocol_ != DecoderOptions::kProtocolPocsag) settings.checked = true;
    if (Flex()) {
        flex_->ResetForRun();
        flex_->SetSampleRate(sampleRate_);
    }
    if (settings.bitRate != 512 && settings.bitRate != 1200 && settings.bitRate != 2400) {
        settings.bitRate = 512;
    }
    samples_ = 0;
    othersActive_ = autoRate ? kOtherRates.size() : 0;
    lanes_.Reset(autoRate ? 1 + othersActive_ : 0);
    primary_.SetLanes(autoRate ? &lanes_ : nullptr, 0);
    primary_.ResetForRun(settings, sampleRate_);
    for (std::size_t i = 0; i < othersActive_; ++i) {
        if (others_.size() <= i) {
            others_.push_back(
                std::make_unique<DecodingChain>(output_, stamp_, noMeter_, options_, clock));
        }
        others_[i]->SetLanes(&lanes_, i + 1);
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
    if (Flex()) flex_->EndOfInput();
}

void Decoder::Interrupt() {
    primary_.Interrupt();
    for (std::size_t i = 0; i < othersActive_; ++i) others_[i]->Interrupt();
    if (Flex()) flex_->Interrupt();
}

bool Decoder::decodesWholeInput() const {
    return primary_.checked();
}

bool Decoder::readsFullSamples() const {
    return primary_.checked();
}

bool Decoder::checked() const {
    return primary_.checked();
}

void Decoder::SetSampleRate(std::int32_t samplesPerSecond) {
    reportedRate_ = samplesPerSecond;
    primary_.SetSampleRate(samplesPerSecond);
    for (std::size_t i = 0; i < othersActive_; ++i) others_[i]->SetSampleRate(samplesPerSecond);
    // A rate that is no rate leaves the bit timing as the classic rule makes it, and nothing else.
    if (samplesPerSecond <= 0) return;
    if (Flex()) flex_->SetSampleRate(samplesPerSecond);
    const bool changed = samplesPerSecond != sampleRate_;
    sampleRate_ = samplesPerSecond;
    // The receivers have started afresh at the new rate.
    if (changed) ResetIntegral();
}
