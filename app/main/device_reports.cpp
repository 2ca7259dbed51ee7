#include "app/main/device_reports.h"

#include <array>
#include <utility>

std::string DeviceReports::Plain(std::string_view text) {
    // The device object names the call that failed; the user needs only what went wrong.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kCalls = {{
        {"QUERY DEVICE: ", ""},
        {"DECODING: ", "Decoding failed: "},
    }};
    for (const auto& [call, words] : kCalls) {
        if (text.starts_with(call))
            return std::string(words) + std::string(text.substr(call.size()));
    }
    return std::string(text);
}

void DeviceReports::ReportError(std::string_view text) {
    const std::string plain = Plain(text);
    {
        const std::lock_guard lock(mutex_);
        if (!told_.insert(plain).second) return;
    }
    boxes_.ReportError(plain);
}

void DeviceReports::NewStart() {
    const std::lock_guard lock(mutex_);
    told_.clear();
}
