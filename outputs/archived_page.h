// A page as the archive keeps it: the decoder's record with its own copies of the texts, so it can
// wait for the next commit after the decoder has moved on.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "decoder/page_record.h"

struct ArchivedPage {
    std::int64_t receivedMs = 0;  // UTC, milliseconds since 1970
    std::int32_t bitRate = 512;
    std::int32_t ric = 0;  // for FLEX the capcode
    std::int32_t function = 0;
    std::string type;
    std::string text;
    std::int32_t correctedBits = 0;
    bool damaged = false;
    std::string source;
    double position = -1.0;  // negative: not known
    // FLEX only, as in PageRecord.
    Protocol protocol = Protocol::kPocsag;
    std::string mode;
    std::int32_t cycle = -1;
    std::int32_t frame = -1;
    std::int32_t group = 0;
    bool incomplete = false;
    std::int64_t frequencyHz = 0;  // the radio channel's; 0 when not known
    // The station whose copy this is, and every station that heard the page (comma-separated,
    // this one first); empty when not known.
    std::string station;
    std::string stations;
    // The alert rules' background colour ("#rrggbb", or empty) for the pages table; not archived.
    std::string highlight;

    static ArchivedPage From(const PageRecord& page) {
        return {
            std::chrono::duration_cast<std::chrono::milliseconds>(page.received.time_since_epoch())
                .count(),
            page.bitRate,
            page.ric,
            page.function,
            std::string(page.type),
            std::string(page.text),
            page.correctedBits,
            page.damaged,
            std::string(page.source),
            page.position,
            page.protocol,
            std::string(page.mode),
            page.cycle,
            page.frame,
            page.group,
            page.incomplete,
            page.frequencyHz,
            std::string(page.station),
            std::string(page.stations.empty() ? page.station : page.stations),
            std::string(page.highlight)};
    }
    // The record as the formatters take it; it points into this object.
    PageRecord Record() const {
        PageRecord page;
        page.received =
            std::chrono::system_clock::time_point(std::chrono::milliseconds(receivedMs));
        page.source = source;
        page.position = position;
        page.protocol = protocol;
        page.bitRate = bitRate;
        page.mode = mode;
        page.cycle = cycle;
        page.frame = frame;
        page.group = group;
        page.incomplete = incomplete;
        page.frequencyHz = frequencyHz;
        page.ric = ric;
        page.function = function;
        page.type = type;
        page.text = text;
        page.correctedBits = correctedBits;
        page.damaged = damaged;
        page.station = station;
        page.stations = stations;
        return page;
    }
};
