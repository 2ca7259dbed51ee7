#include "radio/radio_receiver.h"

#include <time.h>

#include <cmath>

namespace radio {

RadioReceiver::RadioReceiver(const RadioTuning& tuning, MessageView& view,
                             const DecoderOptions& options, PageSink& pages, Timestamper clock)
    : channelizer_(tuning.sampleRate), centerHz_(tuning.centerHz) {
    const auto hang = static_cast<std::size_t>(
        std::ceil(kHangSeconds * tuning.sampleRate / static_cast<double>(channelizer_.hop())));
    for (const std::int64_t frequency : tuning.channelsHz) {
        // A fast clock tunes high and samples fast: a channel lands below its place, by its own
        // frequency's share of the error.
        const double heard = static_cast<double>(frequency) / (1.0 + tuning.ppm * 1e-6);
        const std::size_t index =
            channelizer_.AddChannel(heard - static_cast<double>(tuning.centerHz));
        channels_.push_back(std::make_unique<ChannelReceiver>(
            frequency, channelizer_.residualHz(index), channelizer_.channelRate(), view, options,
            pages, clock));
        gates_.emplace_back(hang);
    }
    // Channels closer than two passbands share a carrier between them.
    neighbours_.resize(tuning.channelsHz.size());
    for (std::size_t i = 0; i < tuning.channelsHz.size(); ++i) {
        for (std::size_t j = 0; j < tuning.channelsHz.size(); ++j) {
            const std::int64_t apart = std::abs(tuning.channelsHz[i] - tuning.channelsHz[j]);
            if (i != j && static_cast<double>(apart) < 2.0 * FastChannelizer::kPassbandHz)
                neighbours_[i].push_back(j);
        }
    }
    powers_.resize(tuning.channelsHz.size());
    pending_.reserve(channelizer_.hop());
    channelBlock_.resize(channelizer_.outputPerBlock());
}

bool RadioReceiver::OwnsItsCarrier(std::size_t channel) const {
    for (const std::size_t other : neighbours_[channel]) {
        if (powers_[other] > kOwnerMargin * powers_[channel]) return false;
    }
    return true;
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

double RadioReceiver::CpuNow() const {
    if (!measure_) return 0.0;
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void RadioReceiver::Charge(double& stage, double& since) const {
    if (!measure_) return;
    const double now = CpuNow();
    stage += now - since;
    since = now;
}

void RadioReceiver::ProcessBlock() {
    // Clock reads per pass, not per channel: an idle channel must cost less than reading a clock.
    double since = CpuNow();
    channelizer_.Transform(pending_);
    iqSamples_ += static_cast<std::int64_t>(pending_.size());
    const double seconds = static_cast<double>(iqSamples_) / channelizer_.sampleRate();
    Charge(costs_.channelizer, since);
    open_.clear();
    for (std::size_t i = 0; i < channels_.size(); ++i) powers_[i] = channelizer_.ChannelPower(i);
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        if (!OwnsItsCarrier(i)) {
            gates_[i].Reset();
            channels_[i]->Skip(channelBlock_.size());
        } else if (gates_[i].Update(powers_[i], channelizer_.NoisePower(i))) {
            open_.push_back(i);
        } else {
            channels_[i]->Skip(channelBlock_.size());
        }
    }
    skipped_ += static_cast<std::int64_t>(channels_.size() - open_.size());
    decoded_ += static_cast<std::int64_t>(open_.size());
    Charge(costs_.carrier, since);
    for (const std::size_t i : open_) {
        channelizer_.Extract(i, channelBlock_);
        Charge(costs_.extraction, since);
        channels_[i]->Feed(channelBlock_, seconds);
        Charge(costs_.discriminators, since);
        channels_[i]->DecodeIfDue();
        Charge(costs_.decoders, since);
    }
    if (observer_ != nullptr) observer_->BlockDone(*this);
}

void RadioReceiver::Interrupt(std::int64_t lostSamples) {
    // The part block before the break goes with it: too short to matter, and never glued to
    // what comes after.
    iqSamples_ += lostSamples + static_cast<std::int64_t>(pending_.size());
    pending_.clear();
    for (auto& channel : channels_) channel->Interrupt();
    for (CarrierGate& gate : gates_) gate.Reset();
}

void RadioReceiver::EndOfInput() {
    for (auto& channel : channels_) channel->EndOfInput();
}

}  // namespace radio
