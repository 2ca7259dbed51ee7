#include "app/main/file_progress.h"

#include <algorithm>

void FileProgress::StartFile(std::optional<double> lengthSeconds) {
    length_ = lengthSeconds;
    samples_ = 0;
    lastShown_ = std::chrono::steady_clock::now();
}

void FileProgress::SetSampleRate(std::int32_t samplesPerSecond) {
    rate_ = samplesPerSecond;
    SampleSinkDecorator::SetSampleRate(samplesPerSecond);
}

void FileProgress::ProcessBuffer(SampleBuffer buffer) {
    SampleSinkDecorator::ProcessBuffer(buffer);
    samples_ += static_cast<std::int64_t>(buffer.length);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastShown_ < interval_) return;
    lastShown_ = now;
    std::optional<double> fraction;
    if (length_ && *length_ > 0) fraction = std::clamp(seconds() / *length_, 0.0, 1.0);
    show_(seconds(), fraction);
}
