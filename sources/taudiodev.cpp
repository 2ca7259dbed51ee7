// The capture device object over the wave-input layer. Main thread: open, begin, close.
// Notification thread: each completed buffer is decoded, given back and replaced.
#include "sources/taudiodev.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <string>

using wavein::Header;
using wavein::Message;

TAudioDev::TAudioDev(wavein::WaveIn& driver, ErrorReporter& errors, SampleSink& sink)
    : driver_(driver), errors_(errors), sink_(sink) {}

TAudioDev::~TAudioDev() {
    if (devClosed_ == 0) devClose();
    if (devClosed_ == 0) {
        // The close failed and the layer may still hold our buffers: leaving them allocated is
        // better than having the layer write into freed memory.
        for (auto& buffer : buffers_) static_cast<void>(buffer.release());
        for (auto& buffer : retired_) static_cast<void>(buffer.release());
    }
}

wavein::Result TAudioDev::Initialize() {
    wavein::Format format;
    format.formatTag = wavein::Format::kPcm;
    format.channels = static_cast<std::uint16_t>(channels_);
    format.samplesPerSec = static_cast<std::uint32_t>(sampleRate_);
    format.blockAlign = static_cast<std::uint16_t>((bitsPerSample_ / 8) * channels_);
    format.avgBytesPerSec = format.blockAlign * format.samplesPerSec;
    format.bitsPerSample = static_cast<std::uint16_t>(bitsPerSample_);
    waveFormat_ = format;
    // A refusal is shown, and the open goes on all the same.
    const wavein::Result answer = driver_.QueryFormat(deviceId_, *waveFormat_);
    Failed(answer, "QUERY DEVICE: ");
    return answer;
}

void TAudioDev::devOpen(std::uint8_t direction) {
    // Before the open, as the buffers that follow are at this rate; an earlier file run may
    // have left the sink at its own.
    if (direction == kInput) sink_.SetSampleRate(sampleRate_);
    // Asked at every open: the sink may have changed decoders since the last run.
    fullSamples_ = driver_.SetFullResolution(direction == kInput && sink_.readsFullSamples());
    const wavein::Result answer = Initialize();
    if (direction != kInput || answer == wavein::kNotResponding) return;
    const auto result =
        driver_.Open(deviceId_, *waveFormat_,
                     [this](Message message, Header* header) { waveInCallback(message, header); });
    if (Failed(result)) return;
    decodeFailureShown_ = false;
    devClosed_ = 0;
    devState_ = kIdle;
}

void TAudioDev::waveInBegin() {
    for (int i = 0; i < kQueuedBuffers; ++i) AddInBuffer();
    // Held so that a buffer completing at once is not looked at before devState says recording.
    std::lock_guard lock(processing_);
    if (!Failed(driver_.Start())) devState_ = kRecording;
}

void TAudioDev::AddInBuffer() {
    std::lock_guard lock(processing_);
    AddInBufferLocked();
}

Header* TAudioDev::PrepareAudioHeaderIn() {
    std::lock_guard lock(processing_);
    return PrepareAudioHeaderInLocked();
}

void TAudioDev::InitHeader() {
    std::lock_guard lock(processing_);
    InitHeaderLocked();
}

void TAudioDev::AddInBufferLocked() {
    if (devClosed_ != 0 || devDirection_ != kInput) return;
    if (Header* header = PrepareAudioHeaderInLocked()) {
        if (!Failed(driver_.AddBuffer(*header))) buffers_[ringIndex_]->withLayer = true;
    }
    // Advances whether or not the buffer was queued.
    if (++ringIndex_ >= kRingSlots) ringIndex_ = 0;
}

Header* TAudioDev::PrepareAudioHeaderInLocked() {
    if (devClosed_ != 0 || devDirection_ != kInput) return nullptr;
    InitHeaderLocked();
    Header* header = headerRing_[ringIndex_];
    if (Failed(driver_.PrepareHeader(*header))) return nullptr;
    return header;
}

void TAudioDev::InitHeaderLocked() {
    auto& slot = buffers_[ringIndex_];
    // Ten slots and three buffers queued: the slot's last buffer is normally back long ago.
    if (slot && slot->withLayer) retired_.push_back(std::move(slot));
    if (!slot) slot = std::make_unique<Buffer>();
    const auto length = static_cast<std::size_t>(bufferSize_);
    slot->data.resize(length);
    slot->header = Header{};
    slot->header.data = slot->data.data();
    slot->header.bufferLength = static_cast<std::uint32_t>(length);
    if (fullSamples_) {
        slot->full.resize(length);
        slot->header.full = slot->full.data();
    }
    headerRing_[ringIndex_] = &slot->header;
}

void TAudioDev::devClose() {
    if (devClosed_ != 0) return;
    const bool wasRecording = devState_ == kRecording;
    if (wasRecording) {
        // Before the reset, so that the buffers it returns are not decoded.
        devState_ = kStopping;
        Failed(driver_.Reset());
    }
    // Wait for a buffer whose decoding had begun: the caller then releases what it uses.
    { std::lock_guard wait(processing_); }
    // Nothing is decoded any more: a Stop is the end of this run's input, so a decoder that shows
    // the page still open does so now.
    if (wasRecording) Guarded([this] { sink_.EndOfInput(); });
    Failed(driver_.Close());
}

void TAudioDev::waveInCallback(Message message, Header* header) {
    switch (message) {
        case Message::Close:
            Closed();
            break;
        case Message::Data:
            if (header != nullptr) ProcessCompleted(*header);
            break;
        case Message::Open:
            break;
    }
}

void TAudioDev::ProcessCompleted(Header& header) {
    std::lock_guard lock(processing_);
    GiveBack(header);
    // Checked under the lock: once devClose has taken and released it, nothing more is decoded.
    if (devState_ != kRecording) return;
    Decode(header);
    driver_.UnprepareHeader(header);
    if (devState_ == kRecording) AddInBufferLocked();
}

void TAudioDev::Decode(const Header& header) {
    Guarded([this, &header] {
        sink_.ProcessBuffer(SampleBuffer{header.data, header.bufferLength, header.full});
    });
}

void TAudioDev::Guarded(const std::function<void()>& decode) {
    // A failure in the chain must not reach the layer's thread; recording goes on.
    std::string failure;
    try {
        decode();
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown failure";
    }
    // Shown once per run: a fault that repeats with every buffer would otherwise raise ten boxes a
    // second.
    if (decodeFailureShown_) return;
    decodeFailureShown_ = true;
    std::string text = "DECODING: " + failure;
    text.resize(std::min(text.size(), kErrorTextSize - 1));
    errors_.ReportError(text);
}

void TAudioDev::GiveBack(const Header& header) {
    for (auto& buffer : buffers_) {
        if (buffer && &buffer->header == &header) buffer->withLayer = false;
    }
}

void TAudioDev::Closed() {
    std::lock_guard lock(processing_);
    for (auto& buffer : buffers_) {
        if (buffer) buffer->withLayer = false;
    }
    retired_.clear();
    devState_ = kIdle;
    devClosed_ = 1;
}

bool TAudioDev::Failed(wavein::Result result, std::string_view prefix) {
    if (result == wavein::kNoError) return false;
    std::string text(prefix);
    text += driver_.ErrorText(result);
    text.resize(std::min(text.size(), kErrorTextSize - 1));
    errors_.ReportError(text);
    return true;
}
