#include "decoder/decoding_chain.h"

DecodingChain::DecodingChain(ChainOutput& output, PageSink& pages, LevelMeter& meter,
                             const DecoderOptions& options, const Timestamper& clock)
    : assembler_(output, pages, options, clock),
      synchroniser_(slicer_, assembler_, output),
      slicer_(synchroniser_, meter),
      robust_(synchroniser_, meter) {}

void DecodingChain::ProcessBuffer(SampleBuffer buffer, const SampleIntegral& integral) {
    if (robustActive_) {
        robust_.Process(integral, buffer);
    } else {
        slicer_.ProcessBuffer(buffer);
    }
}

void DecodingChain::ResetForRun(const ChainSettings& settings, std::int32_t sampleRate) {
    const bool rateChanged = settings.bitRate != settings_.bitRate;
    settings_ = settings;
    if (rateChanged) slicer_.SetSamplesPerBit(sampleRate / settings.bitRate);
    ChooseFrontEnd(sampleRate);
    // Every decoder but the classic one checks each codeword with its check bits.
    synchroniser_.Configure(settings.correct, settings.bitRate, settings.checked);
    assembler_.Configure(settings.bitRate, settings.checked, settings.checked);
    slicer_.ResetSlicer();
    synchroniser_.ResetSynchroniser();
    assembler_.ResetAssembler();
}

void DecodingChain::SetSampleRate(std::int32_t sampleRate) {
    slicer_.SetSamplesPerBit(sampleRate / settings_.bitRate);
    if (!UsesRobust() || sampleRate <= 0 || sampleRate == sampleRate_) return;
    ChooseFrontEnd(sampleRate);
}

// The classic slicer serves the classic decoder alone: any other option decodes with the robust
// receiver.
bool DecodingChain::UsesRobust() const {
    return settings_.checked;
}

void DecodingChain::EndOfInput() {
    if (!settings_.checked) return;
    if (robustActive_) robust_.EndOfInput();
    synchroniser_.EndOfInput();
}

void DecodingChain::ChooseFrontEnd(std::int32_t sampleRate) {
    sampleRate_ = sampleRate;
    robustActive_ = UsesRobust() && robust_.Configure(sampleRate, settings_.bitRate);
    synchroniser_.SetBitSource(robustActive_ ? static_cast<BitSource&>(robust_) : slicer_);
}
