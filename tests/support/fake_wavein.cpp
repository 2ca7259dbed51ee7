#include "tests/support/fake_wavein.h"

#include <algorithm>
#include <cstring>

using wavein::Header;
using wavein::Result;

Result FakeWaveIn::Enter(Call call) {
    const auto index = static_cast<std::size_t>(call);
    ++calls_[index];
    return failures_[index];
}

void FakeWaveIn::Fail(Call call, Result code) {
    std::lock_guard lock(mutex_);
    failures_[static_cast<std::size_t>(call)] = code;
}

void FakeWaveIn::SetErrorText(Result code, std::string text) {
    std::lock_guard lock(mutex_);
    texts_[code] = std::move(text);
}

std::string FakeWaveIn::ErrorText(Result code) const {
    std::lock_guard lock(mutex_);
    const auto found = texts_.find(code);
    return found != texts_.end() ? found->second : DefaultErrorText(code);
}

int FakeWaveIn::Calls(Call call) const {
    std::lock_guard lock(mutex_);
    return calls_[static_cast<std::size_t>(call)];
}

std::vector<wavein::DeviceInfo> FakeWaveIn::InputDevices() {
    std::lock_guard lock(mutex_);
    return devices_;
}

void FakeWaveIn::SetInputDevices(std::vector<wavein::DeviceInfo> devices) {
    std::lock_guard lock(mutex_);
    devices_ = std::move(devices);
}

Result FakeWaveIn::QueryFormat(std::uint32_t, const wavein::Format& format) {
    std::lock_guard lock(mutex_);
    queried_ = format;
    return Enter(Call::QueryFormat);
}

Result FakeWaveIn::Open(std::uint32_t deviceId, const wavein::Format& format,
                        wavein::Notify notify) {
    wavein::Notify opened;
    {
        std::lock_guard lock(mutex_);
        if (const Result failure = Enter(Call::Open)) return failure;
        if (open_) return wavein::kAllocated;
        open_ = true;
        started_ = false;
        opened_ = format;
        openedDevice_ = deviceId;
        notify_ = std::move(notify);
        opened = notify_;
    }
    if (opened) opened(wavein::Message::Open, nullptr);
    return wavein::kNoError;
}

Result FakeWaveIn::PrepareHeader(Header& header) {
    std::lock_guard lock(mutex_);
    if (const Result failure = Enter(Call::PrepareHeader)) return failure;
    if (!open_) return wavein::kInvalidHandle;
    header.flags |= wavein::kHeaderPrepared;
    return wavein::kNoError;
}

Result FakeWaveIn::UnprepareHeader(Header& header) {
    std::lock_guard lock(mutex_);
    if (const Result failure = Enter(Call::UnprepareHeader)) return failure;
    if (header.flags & wavein::kHeaderInQueue) return wavein::kStillRecording;
    header.flags &= ~wavein::kHeaderPrepared;
    return wavein::kNoError;
}

Result FakeWaveIn::AddBuffer(Header& header) {
    std::lock_guard lock(mutex_);
    if (const Result failure = Enter(Call::AddBuffer)) return failure;
    if (!open_) return wavein::kInvalidHandle;
    if (!(header.flags & wavein::kHeaderPrepared)) return wavein::kUnprepared;
    if (header.flags & wavein::kHeaderInQueue) return wavein::kStillRecording;
    header.flags = (header.flags | wavein::kHeaderInQueue) & ~wavein::kHeaderDone;
    header.bytesRecorded = 0;
    queue_.push_back(&header);
    headersSeen_.insert(&header);
    dataSeen_.insert(header.data);
    return wavein::kNoError;
}

Result FakeWaveIn::Start() {
    std::lock_guard lock(mutex_);
    if (const Result failure = Enter(Call::Start)) return failure;
    if (!open_) return wavein::kInvalidHandle;
    started_ = true;
    queuedAtStart_ = queue_.size();
    return wavein::kNoError;
}

std::vector<Header*> FakeWaveIn::TakeQueued() {
    std::vector<Header*> taken(queue_.begin(), queue_.end());
    queue_.clear();
    for (Header* header : taken) {
        header->flags = (header->flags & ~wavein::kHeaderInQueue) | wavein::kHeaderDone;
    }
    return taken;
}

void FakeWaveIn::NotifyReturned(const wavein::Notify& notify, const std::vector<Header*>& headers) {
    for (Header* header : headers) notify(wavein::Message::Data, header);
}

Result FakeWaveIn::Reset() {
    std::vector<Header*> returned;
    wavein::Notify notify;
    {
        std::lock_guard lock(mutex_);
        if (const Result failure = Enter(Call::Reset)) return failure;
        if (!open_) return wavein::kInvalidHandle;
        started_ = false;
        returned = TakeQueued();
        notify = notify_;
    }
    NotifyReturned(notify, returned);
    return wavein::kNoError;
}

Result FakeWaveIn::Close() {
    std::vector<Header*> returned;
    wavein::Notify notify;
    {
        std::lock_guard lock(mutex_);
        if (const Result failure = Enter(Call::Close)) return failure;
        if (!open_) return wavein::kInvalidHandle;
        started_ = false;
        returned = TakeQueued();
        notify = notify_;
    }
    NotifyReturned(notify, returned);
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        notify_ = nullptr;
    }
    notify(wavein::Message::Close, nullptr);
    return wavein::kNoError;
}

bool FakeWaveIn::Complete(std::span<const std::uint8_t> samples) {
    Header* header = nullptr;
    wavein::Notify notify;
    {
        std::lock_guard lock(mutex_);
        if (!started_ || queue_.empty()) return false;
        header = queue_.front();
        queue_.pop_front();
        const auto count = std::min<std::size_t>(samples.size(), header->bufferLength);
        if (count > 0) std::memcpy(header->data, samples.data(), count);
        header->bytesRecorded = static_cast<std::uint32_t>(count);
        header->flags = (header->flags & ~wavein::kHeaderInQueue) | wavein::kHeaderDone;
        notify = notify_;
    }
    notify(wavein::Message::Data, header);
    return true;
}

bool FakeWaveIn::CompleteFilled(std::uint8_t value) {
    std::size_t length = 0;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        length = queue_.front()->bufferLength;
    }
    const std::vector<std::uint8_t> samples(length, value);
    return Complete(samples);
}

std::size_t FakeWaveIn::Queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::size_t FakeWaveIn::QueuedAtStart() const {
    std::lock_guard lock(mutex_);
    return queuedAtStart_;
}

std::vector<Header*> FakeWaveIn::QueuedHeaders() const {
    std::lock_guard lock(mutex_);
    return {queue_.begin(), queue_.end()};
}

bool FakeWaveIn::IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

bool FakeWaveIn::IsStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::optional<wavein::Format> FakeWaveIn::QueriedFormat() const {
    std::lock_guard lock(mutex_);
    return queried_;
}

std::optional<wavein::Format> FakeWaveIn::OpenedFormat() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

std::uint32_t FakeWaveIn::OpenedDevice() const {
    std::lock_guard lock(mutex_);
    return openedDevice_;
}

std::size_t FakeWaveIn::DistinctHeaders() const {
    std::lock_guard lock(mutex_);
    return headersSeen_.size();
}

std::size_t FakeWaveIn::DistinctDataBlocks() const {
    std::lock_guard lock(mutex_);
    return dataSeen_.size();
}
