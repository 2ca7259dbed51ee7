// The wave-input layer on PortAudio: device choice, the read and notification threads.
#include "sources/portaudio_wavein.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sources/quiet_audio_libraries.h"
#include "sources/sample_converter.h"

using wavein::Header;
using wavein::Result;

// PortAudio hands over 16-bit and float samples in the machine's byte order; the one conversion
// reads them little-endian, as a WAV file stores them.
static_assert(std::endian::native == std::endian::little);

namespace {

// PortAudio's own errors travel as this bit plus the negated PaError.
constexpr Result kPortAudioError = 0x40000000u;

Result FromPa(PaError error) {
    return error == paNoError ? wavein::kNoError : kPortAudioError | static_cast<Result>(-error);
}

struct DeviceSetup {
    PaStreamParameters parameters{};
    double rate = 0;
    SampleEncoding encoding = SampleEncoding::UnsignedPcm8;
    std::string deviceName;
};

// The three encodings asked of a device, best first.
constexpr SampleEncoding kDeviceEncodings[] = {
    SampleEncoding::UnsignedPcm8, SampleEncoding::SignedPcm16, SampleEncoding::Float32};
// At full resolution the finer encodings come first: 8-bit samples are what a quiet input loses.
constexpr SampleEncoding kFullEncodings[] = {SampleEncoding::SignedPcm16, SampleEncoding::Float32,
                                             SampleEncoding::UnsignedPcm8};

PaSampleFormat PaFormat(SampleEncoding encoding) {
    switch (encoding) {
        case SampleEncoding::SignedPcm16:
            return paInt16;
        case SampleEncoding::Float32:
            return paFloat32;
        default:
            return paUInt8;
    }
}

// The device's own 8-bit mono at the asked rate if it has it, else the nearest it can do;
// the converter makes up the difference.
Result ChooseSetup(std::uint32_t deviceId, const wavein::Format& format, bool full,
                   DeviceSetup& setup) {
    if (format.formatTag != wavein::Format::kPcm || format.channels != 1 ||
        format.bitsPerSample != 8 || format.samplesPerSec == 0) {
        return wavein::kBadFormat;
    }
    PaDeviceIndex device = paNoDevice;
    if (deviceId == wavein::kDefaultDevice) {
        device = Pa_GetDefaultInputDevice();
        if (device == paNoDevice) return wavein::kNoDriver;
    } else {
        const PaDeviceIndex count = Pa_GetDeviceCount();
        if (count < 0) return FromPa(count);
        if (deviceId >= static_cast<std::uint32_t>(count)) return wavein::kBadDeviceId;
        device = static_cast<PaDeviceIndex>(deviceId);
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (info == nullptr || info->maxInputChannels < 1) return wavein::kBadDeviceId;

    const double rates[] = {static_cast<double>(format.samplesPerSec), info->defaultSampleRate};
    const int channelChoices[] = {1, std::min(info->maxInputChannels, 2)};
    for (const double rate : rates) {
        for (const SampleEncoding encoding : full ? kFullEncodings : kDeviceEncodings) {
            for (const int channels : channelChoices) {
                PaStreamParameters parameters{};
                parameters.device = device;
                parameters.channelCount = channels;
                parameters.sampleFormat = PaFormat(encoding);
                parameters.suggestedLatency = info->defaultHighInputLatency;
                if (Pa_IsFormatSupported(&parameters, nullptr, rate) == paFormatIsSupported) {
                    setup = {parameters, rate, encoding, info->name != nullptr ? info->name : ""};
                    return wavein::kNoError;
                }
            }
        }
    }
    return wavein::kBadFormat;
}

void Append(Header*& head, Header*& tail, Header* header) {
    header->next = nullptr;
    if (tail != nullptr) {
        tail->next = header;
    } else {
        head = header;
    }
    tail = header;
}

Header* PopFront(Header*& head, Header*& tail) {
    Header* header = head;
    if (header == nullptr) return nullptr;
    head = header->next;
    if (head == nullptr) tail = nullptr;
    header->next = nullptr;
    return header;
}

}  // namespace

struct PortAudioWaveIn::Impl {
    using Lock = std::unique_lock<std::mutex>;

    Result EnsureInitialized();
    void ReadLoop();
    void NotifyLoop();
    void Fill(std::size_t count);
    // False when the read under way has not come back within the bound.
    bool StopReading(Lock& lock);
    void ReturnQueued();
    bool OnNotifyThread() const { return std::this_thread::get_id() == notifier.get_id(); }

    // Guards everything below that both threads touch, and the headers while queued.
    // Never held while the notification function runs.
    std::optional<std::chrono::milliseconds> bound;
    std::mutex mutex;
    std::condition_variable changed;
    bool paReady = false;
    PaStream* stream = nullptr;
    bool streamActive = false;
    wavein::Notify notify;
    SampleConverter converter;
    unsigned long framesPerRead = 0;
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> converted;
    // Asked for by the client before the open; the full samples are kept only then.
    bool fullWanted = false;
    std::vector<float> convertedFull;
    bool open = false;
    bool running = false;
    bool reading = false;
    bool notifying = false;
    bool quit = false;
    bool readFailed = false;
    // A read that never came back: the reader is left to it, with this Impl.
    bool readerStuck = false;
    Header* queuedHead = nullptr;
    Header* queuedTail = nullptr;
    Header* doneHead = nullptr;
    Header* doneTail = nullptr;
    std::atomic<std::uint64_t> dropped{0};
    std::thread reader;
    std::thread notifier;
};

Result PortAudioWaveIn::Impl::EnsureInitialized() {
    if (paReady) return wavein::kNoError;
    QuietAudioLibraries();
    const PaError error = Pa_Initialize();
    if (error != paNoError) return FromPa(error);
    paReady = true;
    return wavein::kNoError;
}

void PortAudioWaveIn::Impl::ReadLoop() {
    Lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return quit || (running && !readFailed); });
        if (quit) return;
        reading = true;
        lock.unlock();
        const PaError error = Pa_ReadStream(stream, raw.data(), framesPerRead);
        // An overflow inside PortAudio still delivers the frames it read.
        const bool good = error == paNoError || error == paInputOverflowed;
        const std::size_t count =
            good ? converter.Convert(raw.data(), framesPerRead, converted, convertedFull) : 0;
        lock.lock();
        reading = false;
        // A device that has gone away is not read again until the next start.
        if (!good) readFailed = true;
        if (running) Fill(count);
        changed.notify_all();
    }
}

void PortAudioWaveIn::Impl::Fill(std::size_t count) {
    std::size_t at = 0;
    while (at < count && queuedHead != nullptr) {
        Header* header = queuedHead;
        const std::size_t take =
            std::min<std::size_t>(header->bufferLength - header->bytesRecorded, count - at);
        std::memcpy(header->data + header->bytesRecorded, converted.data() + at, take);
        if (header->full != nullptr && !convertedFull.empty()) {
            std::memcpy(header->full + header->bytesRecorded, convertedFull.data() + at,
                        take * sizeof(float));
        }
        header->bytesRecorded += static_cast<std::uint32_t>(take);
        at += take;
        if (header->bytesRecorded == header->bufferLength) {
            PopFront(queuedHead, queuedTail);
            header->flags = (header->flags & ~wavein::kHeaderInQueue) | wavein::kHeaderDone;
            Append(doneHead, doneTail, header);
        }
    }
    // Nowhere to put it: dropped, never waited for.
    dropped.fetch_add(count - at, std::memory_order_relaxed);
}

void PortAudioWaveIn::Impl::NotifyLoop() {
    Lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return quit || doneHead != nullptr; });
        Header* header = PopFront(doneHead, doneTail);
        if (header == nullptr) return;
        notifying = true;
        lock.unlock();
        if (notify) notify(wavein::Message::Data, header);
        lock.lock();
        notifying = false;
        changed.notify_all();
    }
}

bool PortAudioWaveIn::Impl::StopReading(Lock& lock) {
    running = false;
    const auto readerBack = [this] { return !reading; };
    if (!bound) {
        changed.wait(lock, readerBack);
    } else if (!changed.wait_for(lock, *bound, readerBack)) {
        // Once the read comes back (if ever) it sees that nobody is recording and fills nothing.
        return false;
    }
    if (streamActive) {
        // The read loop is parked (running is false), so nobody reads while the stream stops.
        Pa_AbortStream(stream);
        streamActive = false;
    }
    return true;
}

void PortAudioWaveIn::Impl::ReturnQueued() {
    while (Header* header = PopFront(queuedHead, queuedTail)) {
        header->flags = (header->flags & ~wavein::kHeaderInQueue) | wavein::kHeaderDone;
        Append(doneHead, doneTail, header);
    }
    changed.notify_all();
}

PortAudioWaveIn::PortAudioWaveIn(std::optional<std::chrono::milliseconds> bound)
    : bound_(bound), impl_(std::make_shared<Impl>()) {
    impl_->bound = bound;
}

PortAudioWaveIn::~PortAudioWaveIn() {
    // A call still hanging in PortAudio owns the library now: nothing may be closed under it.
    if (openGivenUp_) return;
    {
        std::lock_guard lock(impl_->mutex);
        // The client may be gone: its headers are neither touched nor notified any more.
        impl_->notify = nullptr;
        impl_->queuedHead = impl_->queuedTail = nullptr;
        impl_->doneHead = impl_->doneTail = nullptr;
    }
    if (impl_->open) Close();
    if (impl_->paReady && !readerGivenUp_) Pa_Terminate();
}

template <typename Call>
Result PortAudioWaveIn::Bounded(Call call) {
    if (openGivenUp_) return wavein::kNotResponding;
    if (!bound_) return call();
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        Result result = wavein::kNoError;
    };
    auto outcome = std::make_shared<Outcome>();
    // The call holds the Impl, and the thread the outcome, for as long as it outlasts this call.
    std::thread([outcome, call] {
        const Result result = call();
        std::lock_guard lock(outcome->mutex);
        outcome->finished = true;
        outcome->result = result;
        outcome->done.notify_all();
    }).detach();
    std::unique_lock lock(outcome->mutex);
    if (outcome->done.wait_for(lock, *bound_, [&outcome] { return outcome->finished; })) {
        return outcome->result;
    }
    openGivenUp_ = true;
    return wavein::kNotResponding;
}

void PortAudioWaveIn::GiveUpReader() {
    // The old Impl stays with its reader thread; the next open starts from a fresh one.
    readerGivenUp_ = true;
    const bool fullWanted = impl_->fullWanted;
    impl_ = std::make_shared<Impl>();
    impl_->bound = bound_;
    impl_->fullWanted = fullWanted;
}

Result PortAudioWaveIn::QueryFormat(std::uint32_t deviceId, const wavein::Format& format) {
    auto setup = std::make_shared<DeviceSetup>();
    const Result result =
        Bounded([impl = impl_, deviceId, format, full = impl_->fullWanted, setup] {
            if (const Result error = impl->EnsureInitialized()) return error;
            return ChooseSetup(deviceId, format, full, *setup);
        });
    if (result == wavein::kNoError) deviceName_ = setup->deviceName;
    return result;
}

std::vector<wavein::DeviceInfo> PortAudioWaveIn::InputDevices() {
    auto found = std::make_shared<std::vector<wavein::DeviceInfo>>();
    const Result result = Bounded([impl = impl_, found] {
        if (const Result error = impl->EnsureInitialized()) return error;
        const PaDeviceIndex count = Pa_GetDeviceCount();
        for (PaDeviceIndex device = 0; device < count; ++device) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
            if (info == nullptr || info->maxInputChannels < 1) continue;
            found->push_back(
                {static_cast<std::uint32_t>(device), info->name != nullptr ? info->name : ""});
        }
        return wavein::kNoError;
    });
    if (result != wavein::kNoError) return {};
    return *found;
}

Result PortAudioWaveIn::Open(std::uint32_t deviceId, const wavein::Format& format,
                             wavein::Notify notify) {
    Impl& d = *impl_;
    if (openGivenUp_) return wavein::kNotResponding;
    if (d.open) return wavein::kAllocated;
    // The part that may hang; what it opens is taken over below only if it answers in time.
    struct Opened {
        DeviceSetup setup;
        PaStream* stream = nullptr;
    };
    auto opened = std::make_shared<Opened>();
    const Result result = Bounded([impl = impl_, deviceId, format, full = d.fullWanted, opened] {
        if (const Result error = impl->EnsureInitialized()) return error;
        if (const Result error = ChooseSetup(deviceId, format, full, opened->setup)) return error;
        const PaError error =
            Pa_OpenStream(&opened->stream, &opened->setup.parameters, nullptr, opened->setup.rate,
                          FramesPerRead(opened->setup.rate), paClipOff, nullptr, nullptr);
        return FromPa(error);
    });
    if (result != wavein::kNoError) return result;
    const DeviceSetup& setup = opened->setup;
    deviceName_ = setup.deviceName;
    d.framesPerRead = FramesPerRead(setup.rate);
    d.converter = SampleConverter(setup.encoding, setup.parameters.channelCount, setup.rate,
                                  format.samplesPerSec);
    d.raw.assign(d.framesPerRead * static_cast<std::size_t>(setup.parameters.channelCount) *
                     SampleBytes(setup.encoding),
                 0);
    d.converted.assign(d.converter.MaxOutput(d.framesPerRead), 128);
    d.convertedFull.assign(d.fullWanted ? d.converted.size() : 0, 0.0f);
    d.stream = opened->stream;
    d.notify = std::move(notify);
    d.open = true;
    d.running = d.reading = d.notifying = d.quit = d.readFailed = d.readerStuck = false;
    d.dropped = 0;
    // The reader holds the Impl: if a read never comes back, what it uses is never freed.
    d.reader = std::thread([impl = impl_] { impl->ReadLoop(); });
    d.notifier = std::thread([&d] { d.NotifyLoop(); });
    if (d.notify) d.notify(wavein::Message::Open, nullptr);
    return wavein::kNoError;
}

Result PortAudioWaveIn::PrepareHeader(Header& header) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->open) return wavein::kInvalidHandle;
    if (header.data == nullptr && header.bufferLength > 0) return wavein::kInvalidParam;
    header.flags |= wavein::kHeaderPrepared;
    return wavein::kNoError;
}

Result PortAudioWaveIn::UnprepareHeader(Header& header) {
    std::lock_guard lock(impl_->mutex);
    if (header.flags & wavein::kHeaderInQueue) return wavein::kStillRecording;
    header.flags &= ~wavein::kHeaderPrepared;
    return wavein::kNoError;
}

Result PortAudioWaveIn::AddBuffer(Header& header) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->open) return wavein::kInvalidHandle;
    if (!(header.flags & wavein::kHeaderPrepared)) return wavein::kUnprepared;
    if (header.flags & wavein::kHeaderInQueue) return wavein::kStillRecording;
    header.flags = (header.flags | wavein::kHeaderInQueue) & ~wavein::kHeaderDone;
    header.bytesRecorded = 0;
    Append(impl_->queuedHead, impl_->queuedTail, &header);
    return wavein::kNoError;
}

Result PortAudioWaveIn::Start() {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    if (!d.open) return wavein::kInvalidHandle;
    if (d.running) return wavein::kNoError;
    if (!d.streamActive) {
        if (const PaError error = Pa_StartStream(d.stream)) return FromPa(error);
        d.streamActive = true;
    }
    d.running = true;
    d.readFailed = false;
    d.changed.notify_all();
    return wavein::kNoError;
}

Result PortAudioWaveIn::Reset() {
    Impl& d = *impl_;
    Impl::Lock lock(d.mutex);
    if (!d.open) return wavein::kInvalidHandle;
    if (!d.readerStuck && !d.StopReading(lock)) d.readerStuck = true;
    d.ReturnQueued();
    // Returns once every buffer is back with the client; from inside a notification it cannot wait.
    if (!d.OnNotifyThread()) {
        d.changed.wait(lock, [&d] { return d.doneHead == nullptr && !d.notifying; });
    }
    return d.readerStuck ? wavein::kNotResponding : wavein::kNoError;
}

Result PortAudioWaveIn::Close() {
    Impl& d = *impl_;
    bool stuckBefore = false;
    bool stuck = false;
    {
        Impl::Lock lock(d.mutex);
        if (!d.open) return wavein::kInvalidHandle;
        if (d.OnNotifyThread()) return wavein::kError;
        stuckBefore = d.readerStuck;
        if (!d.readerStuck && !d.StopReading(lock)) d.readerStuck = true;
        d.ReturnQueued();
        d.quit = true;
        d.changed.notify_all();
        stuck = d.readerStuck;
    }
    // The notify thread hands back what is left before it ends; joining it also waits for a
    // buffer whose decoding is under way.
    d.notifier.join();
    if (stuck) {
        // The stream is in a read that does not come back: it can be neither closed nor waited for.
        d.reader.detach();
    } else {
        d.reader.join();
        Pa_CloseStream(d.stream);
    }
    wavein::Notify notify;
    {
        std::lock_guard lock(d.mutex);
        d.open = false;
        notify = std::move(d.notify);
        d.notify = nullptr;
        if (!stuck) {
            d.stream = nullptr;
            d.quit = false;
        }
    }
    if (stuck) GiveUpReader();
    if (notify) notify(wavein::Message::Close, nullptr);
    // A reset has said already that the device does not respond; the close itself went through.
    return stuck && !stuckBefore ? wavein::kNotResponding : wavein::kNoError;
}

std::string PortAudioWaveIn::ErrorText(Result code) const {
    if (code == wavein::kNotResponding) {
        const std::string device = deviceName_.empty()
                                       ? "The default recording device"
                                       : "The recording device \"" + deviceName_ + "\"";
        return device +
               " does not respond. Check that the sound system is running, then start again.";
    }
    if ((code & kPortAudioError) == 0) return DefaultErrorText(code);
    const auto error = -static_cast<PaError>(code & ~kPortAudioError);
    std::string text = Pa_GetErrorText(error);
    if (error == paUnanticipatedHostError) {
        if (const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo(); host && host->errorText) {
            text += ": ";
            text += host->errorText;
        }
    }
    return text;
}

unsigned long PortAudioWaveIn::FramesPerRead(double deviceRate) {
    return static_cast<unsigned long>(std::max(64.0, deviceRate / 50));
}

bool PortAudioWaveIn::SetFullResolution(bool wanted) {
    // Taken by the next query or open; never changed while a device is open.
    std::lock_guard lock(impl_->mutex);
    if (!impl_->open) impl_->fullWanted = wanted;
    return impl_->fullWanted;
}

std::uint64_t PortAudioWaveIn::DroppedSamples() const {
    return impl_->dropped.load(std::memory_order_relaxed);
}
