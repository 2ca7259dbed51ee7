#include "decoder/decoding_chain.h"

DecodingChain::DecodingChain(MessageView& view, LevelMeter& meter, const DecoderOptions& options,
                             LogFile& log, const Timestamper& clock)
    : assembler(view, options, log, clock),
      synchroniser(slicer, assembler, view, options, clock),
      slicer(synchroniser, meter),
      robust(synchroniser, meter) {}

void DecodingChain::ProcessBuffer(SampleBuffer buffer) {
    if (robustActive_) {
        robust.ProcessBuffer(buffer);
    } else {
        slicer.ProcessBuffer(buffer);
    }
}

void DecodingChain::ResetForRun(const ChainSettings& settings, std::int32_t sampleRate) {
    const bool rateChanged = settings.bitRate != settings_.bitRate;
    settings_ = settings;
    if (rateChanged) slicer.samplesPerBit = sampleRate / settings.bitRate;
    sampleRate_ = sampleRate;
    robustActive_ = settings.robust && robust.Configure(sampleRate, settings.bitRate);
    synchroniser.SetBitSource(robustActive_ ? static_cast<BitSource&>(robust) : slicer);
    synchroniser.correctErrors = settings.correct;
    synchroniser.bitRate = settings.bitRate;
    assembler.bitRate = settings.bitRate;
    assembler.textForEveryFunction = settings.correct || settings.robust || settings.bitRate != 512;
    slicer.ResetSlicer();
    synchroniser.ResetSynchroniser();
    assembler.ResetAssembler();
}

void DecodingChain::SetSampleRate(std::int32_t sampleRate) {
    slicer.samplesPerBit = sampleRate / settings_.bitRate;
    if (!settings_.robust || sampleRate == sampleRate_) return;
    sampleRate_ = sampleRate;
    robustActive_ = robust.Configure(sampleRate, settings_.bitRate);
    synchroniser.SetBitSource(robustActive_ ? static_cast<BitSource&>(robust) : slicer);
}
