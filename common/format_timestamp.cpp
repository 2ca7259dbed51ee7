#include "common/format_timestamp.h"

#include <ctime>
#include <iomanip>
#include <sstream>
#include <stdexcept>

std::locale UserLocale() {
    try {
        return std::locale("");
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
}

std::string FormatTimestamp(std::chrono::system_clock::time_point when, const std::locale& locale) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    std::ostringstream text;
    text.imbue(locale);
    text << std::put_time(&local, "%x");
    if (local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0) {
        text << ' ' << std::put_time(&local, "%X");
    }
    return text.str();
}

Timestamper::Timestamper(Clock clock, std::locale locale)
    : clock_(std::move(clock)), locale_(std::move(locale)) {}

std::string Timestamper::FormatTimestamp() const {
    return ::FormatTimestamp(clock_(), locale_);
}
