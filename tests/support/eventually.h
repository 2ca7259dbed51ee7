// Waiting in a test for what another thread makes true, always with an end: a condition that
// never comes fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Polls the condition until it holds (true) or the patience runs out (false).
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds patience = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
