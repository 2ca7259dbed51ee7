#include "live/rtlsdr_reader.h"

#include <rtl-sdr.h>

#include <chrono>
#include <cmath>
#include <span>
#include <vector>

#include "live/dongle_choice.h"

namespace live {

namespace {

// librtlsdr's transfers: 15 buffers of 256 KiB (55 ms at 2.4 MS/s each), its own defaults.
constexpr std::uint32_t kTransfers = 15;
constexpr std::uint32_t kTransferBytes = 16 * 16384;

std::vector<DongleFound> PluggedIn() {
    std::vector<DongleFound> found;
    const std::uint32_t count = rtlsdr_get_device_count();
    for (std::uint32_t i = 0; i < count; ++i) {
        char manufacturer[256] = {};
        char product[256] = {};
        char serial[256] = {};
        rtlsdr_get_device_usb_strings(i, manufacturer, product, serial);
        found.push_back({i, serial});
    }
    return found;
}

}  // namespace

std::optional<std::string> RtlSdrReader::Start() {
    const auto chosen = ChooseDongle(settings_.device, PluggedIn());
    if (const auto* refusal = std::get_if<std::string>(&chosen)) return *refusal;
    const std::uint32_t index = std::get<std::uint32_t>(chosen);
    name_ = "RTL-SDR dongle " + std::to_string(index);
    if (const int error = rtlsdr_open(&device_, index); error < 0) {
        device_ = nullptr;
        return "cannot open the " + name_ + " (librtlsdr error " + std::to_string(error) +
               "; is it in use, or its kernel TV driver loaded?)";
    }
    if (auto failure = Tune()) {
        rtlsdr_close(device_);
        device_ = nullptr;
        return failure;
    }
    thread_ = std::thread([this] {
        rtlsdr_read_async(device_, &RtlSdrReader::Arrived, this, kTransfers, kTransferBytes);
        finished_ = true;
        ring_.Close(stopping_ ? std::nullopt
                              : std::optional<std::string>("lost the " + name_ +
                                                           ": it stopped sending samples"));
    });
    return std::nullopt;
}

std::optional<std::string> RtlSdrReader::Tune() {
    const auto failed = [this](const char* what, int error) {
        return "cannot set the " + name_ + "'s " + what + " (librtlsdr error " +
               std::to_string(error) + ")";
    };
    if (const int e = rtlsdr_set_sample_rate(device_, settings_.sampleRate); e < 0)
        return failed("sample rate", e);
    // -2: the correction it has already.
    if (const int e = rtlsdr_set_freq_correction(device_, settings_.ppm); e < 0 && e != -2)
        return failed("frequency correction", e);
    if (const int e = rtlsdr_set_center_freq(device_, settings_.centerHz); e < 0)
        return failed("frequency", e);
    const bool manual = settings_.gainDb.has_value();
    if (const int e = rtlsdr_set_tuner_gain_mode(device_, manual ? 1 : 0); e < 0)
        return failed("gain mode", e);
    if (manual) {
        const int tenths = static_cast<int>(std::lround(*settings_.gainDb * 10.0));
        if (const int e = rtlsdr_set_tuner_gain(device_, tenths); e < 0) return failed("gain", e);
    }
    if (const int e = rtlsdr_set_agc_mode(device_, 0); e < 0) return failed("digital AGC", e);
    // A bias-tee left on by another program would feed power into whatever the antenna is.
    if (const int e = rtlsdr_set_bias_tee(device_, 0); e < 0) return failed("bias-tee", e);
    if (const int e = rtlsdr_reset_buffer(device_); e < 0) return failed("buffer", e);
    return std::nullopt;
}

void RtlSdrReader::Arrived(unsigned char* bytes, std::uint32_t length, void* self) {
    auto& reader = *static_cast<RtlSdrReader*>(self);
    reader.ring_.Write(std::span<const std::uint8_t>(bytes, length / 2 * 2));
}

void RtlSdrReader::Stop() {
    if (device_ == nullptr) return;
    stopping_ = true;
    // A cancel before the reads have started is lost on librtlsdr: it is repeated until they end
    // (for ten seconds at most; they end within one once cancelled).
    for (int tries = 0; thread_.joinable() && !finished_ && tries < 200; ++tries) {
        rtlsdr_cancel_async(device_);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (thread_.joinable()) thread_.join();
    rtlsdr_close(device_);
    device_ = nullptr;
}

}  // namespace live
