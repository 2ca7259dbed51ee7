// Archives for the web view's tests, written by the real archive writer into a test's folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "outputs/page_archive.h"

struct TestPage {
    std::int32_t ric = 1234567;
    std::string text;
    std::int64_t ms = 1781563805000;  // 2026-06-15T22:50:05Z
    bool damaged = false;
    Protocol protocol = Protocol::kPocsag;
    std::int64_t frequencyHz = 0;
    std::string source = "north.wav";
};

inline PageRecord Record(const TestPage& page) {
    PageRecord record;
    record.received = std::chrono::system_clock::time_point(std::chrono::milliseconds(page.ms));
    record.bitRate = page.protocol == Protocol::kFlex ? 1600 : 1200;
    record.protocol = page.protocol;
    if (page.protocol == Protocol::kFlex) record.mode = "FLEX 1600/2";
    record.ric = page.ric;
    record.function = 3;
    record.type = "Alphanummeric";
    record.text = page.text;
    record.damaged = page.damaged;
    record.frequencyHz = page.frequencyHz;
    record.source = page.source;
    return record;
}

// Appends the pages (ids follow on from the archive's last) and closes the archive.
inline void Append(const std::filesystem::path& path, const std::vector<TestPage>& pages) {
    PageArchive archive([](const std::string&) {});
    if (auto failure = archive.Open(path.string())) throw std::runtime_error(*failure);
    for (const TestPage& page : pages) archive.Accept(Record(page));
    if (auto failure = archive.Close()) throw std::runtime_error(*failure);
}
