#include "slicer/slicer.h"

void Slicer::ProcessBuffer(SampleBuffer buffer) {
    const std::uint8_t* const end = buffer.data + buffer.length;
    for (const std::uint8_t* sample = buffer.data; sample != end; ++sample) {
        ProcessSample(*sample);
    }
}

void Slicer::ProcessSample(std::uint8_t sample) {
    ++runLength;
    ++blockSamples;
    if (sample < blockMin) blockMin = sample;
    if (sample > blockMax) blockMax = sample;
    if (blockSamples > 20 * samplesPerBit) UpdateThresholds();

    // A sample on a threshold does not cross it.
    if (sample < lowThreshold) {
        sampleLevel = kLevelLow;
    } else if (sample > highThreshold) {
        sampleLevel = kLevelHigh;
    }
    if (runLevel == sampleLevel && runLength <= samplesPerBit) return;
    CloseRun();
}

void Slicer::CloseRun() {
    // Runs of half a bit or less are noise spikes, not data: they give no bit.
    if (runLength > samplesPerBit / 2) {
        const std::uint8_t level = runLevel;
        bits_.ProcessBit(level);
        // A sync error inside ProcessBit has reset the timing; the levels read below are its zeros.
        lastBitLevel = runLevel;
    }
    runLength = 0;
    runLevel = sampleLevel;
}

void Slicer::UpdateThresholds() {
    // Each threshold sits at 40 % of the swing on its side of the centre line.
    lowThreshold = blockMin + ((128 - blockMin) * 60) / 100;
    highThreshold = blockMax - ((blockMax - 128) * 60) / 100;
    meter_.SetPosition(128 - blockMin);
    blockMin = 128;
    blockMax = 128;
    blockSamples = 0;
}

void Slicer::ResetSlicer() {
    ResetBitTiming();
    blockSamples = 0;
    blockMin = 128;
    blockMax = 128;
}

void Slicer::ResetBitTiming() {
    sampleLevel = kLevelNone;
    runLevel = kLevelNone;
    lastBitLevel = kLevelNone;
    runLength = 0;
}
