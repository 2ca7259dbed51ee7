// Reception time as the user reads dates and times: "<date> <time>", the time left out at midnight.
#pragma once

#include <chrono>
#include <functional>
#include <locale>
#include <string>

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The locale of the user's environment, or the classic one when the environment names none we have.
std::locale UserLocale();

std::string FormatTimestamp(std::chrono::system_clock::time_point when, const std::locale& locale);

// What the decoder calls for the reception line; tests inject a fixed clock.
class Timestamper {
  public:
    explicit Timestamper(Clock clock = std::chrono::system_clock::now,
                         std::locale locale = UserLocale());
    std::string FormatTimestamp() const;
    // One reading of the clock, for callers that need the time itself and its text to agree.
    std::chrono::system_clock::time_point Now() const { return clock_(); }
    std::string FormatTimestamp(std::chrono::system_clock::time_point when) const {
        return ::FormatTimestamp(when, locale_);
    }

  private:
    Clock clock_;
    std::locale locale_;
};
