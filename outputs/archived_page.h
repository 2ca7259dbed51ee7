// A page as the archive keeps it: the decoder's record with its own copies of the texts, so it can
// wait for the next commit after the decoder has moved on.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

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
    // What the stages behind the decoders added: the national variant the text is shown in and
    // the text as the decoder read it (both empty for plain 7-bit), the RIC's alias, the alert
    // rules it matched and the first one's background colour ("#rrggbb", or empty).
    std::string charset;
    std::string receivedText;
    std::string alias;
    std::vector<std::string> alerts;
    // The station whose copy this is, and every station that heard the page (comma-separated,
    // this one first); empty when not known.
    std::string station;
    std::string stations;
    std::string highlight;
    // Copies heard later within the repeat window, and every channel the page came on (the first
    // one's first, 0 for the audio input); none when it came once.
    std::int32_t repeats = 0;
    std::vector<std::int64_t> channelsHz;

    static ArchivedPage From(const PageRecord& page) {
        ArchivedPage stored;
        stored.receivedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(page.received.time_since_epoch())
                .count();
        stored.bitRate = page.bitRate;
        stored.ric = page.ric;
        stored.function = page.function;
        stored.type = page.type;
        stored.text = page.text;
        stored.correctedBits = page.correctedBits;
        stored.damaged = page.damaged;
        stored.source = page.source;
        stored.position = page.position;
        stored.protocol = page.protocol;
        stored.mode = page.mode;
        stored.cycle = page.cycle;
        stored.frame = page.frame;
        stored.group = page.group;
        stored.incomplete = page.incomplete;
        stored.frequencyHz = page.frequencyHz;
        stored.charset = page.charset;
        stored.receivedText = page.receivedText;
        stored.alias = page.alias;
        stored.alerts.assign(page.alerts.begin(), page.alerts.end());
        stored.highlight = page.highlight;
        stored.station = page.station;
        stored.stations = page.stations.empty() ? page.station : page.stations;
        return stored;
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
        page.charset = charset;
        page.receivedText = receivedText;
        page.alias = alias;
        page.alerts = alerts;
        page.highlight = highlight;
        page.station = station;
        page.stations = stations;
        return page;
    }
};
