#include "radio/radio_receiver.h"

#include <cmath>

namespace radio {

RadioReceiver::RadioReceiver(const RadioTuning& tuning, MessageView& view,
                             const DecoderOptions& options, PageSink& pages, Timestamper clock)
    : channelizer_(tuning.sampleRate) {
    const auto hang = static_cast<std::size_t>(
        std::ceil(kHangSeconds * tuning.sampleRate / static_cast<double>(channelizer_.hop())));
    for (const std::int64_t frequency : tuning.channelsHz) {
        const std::size_t index =
            channelizer_.AddChannel(static_cast<double>(frequency - tuning.centerHz));
        channels_.push_back(std::make_unique<ChannelReceiver>(
            frequency, channelizer_.residualHz(index), channelizer_.channelRate(), view, options,
            pages, clock));
        gates_.emplace_back(hang);
    }
    pending_.reserve(channelizer_.hop());
    channelBlock_.resize(channelizer_.outputPerBlock());
}

void RadioReceiver::ResetForRun() {
    for (auto& channel : channels_) channel->ResetForRun();
    for (CarrierGate& gate : gates_) gate.Reset();
    pending_.clear();
    iqSamples_ = 0;
    decoded_ = 0;
    skipped_ = 0;
    costs_ = {};
}

void RadioReceiver::ProcessIq(std::span<const std::complex<float>> samples) {
    const std::size_t hop = channelizer_.hop();
    while (!samples.empty()) {
        const std::size_t take = std::min(hop - pending_.size(), samples.size());
        pending_.insert(pending_.end(), samples.begin(),
                        samples.begin() + static_cast<std::ptrdiff_t>(take));
        samples = samples.subspan(take);
        if (pending_.size() == hop) {
            ProcessBlock();
            pending_.clear();
        }
    }
}

void RadioReceiver::Charge(double& stage, std::chrono::steady_clock::time_point& since) {
    if (!measure_) return;
    const auto now = std::chrono::steady_clock::now();
    stage += std::chrono::duration<double>(now - since).count();
    since = now;
}

void RadioReceiver::ProcessBlock() {
    auto since =
        measure_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    channelizer_.Transform(pending_);
    iqSamples_ += static_cast<std::int64_t>(pending_.size());
    const double seconds = static_cast<double>(iqSamples_) / channelizer_.sampleRate();
    Charge(costs_.channelizer, since);
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const bool carrier =
            gates_[i].Update(channelizer_.ChannelPower(i), channelizer_.NoisePower(i));
        Charge(costs_.carrier, since);
        if (!carrier) {
            channels_[i]->Skip(channelBlock_.size());
            ++skipped_;
            Charge(costs_.decoders, since);
            continue;
        }
        channelizer_.Extract(i, channelBlock_);
        Charge(costs_.extraction, since);
        channels_[i]->Feed(channelBlock_, seconds);
        ++decoded_;
        Charge(costs_.discriminators, since);
        channels_[i]->DecodeIfDue();
        Charge(costs_.decoders, since);
    }
}

void RadioReceiver::EndOfInput() {
    for (auto& channel : channels_) channel->EndOfInput();
}

}  // namespace radio
