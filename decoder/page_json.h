// Pages for other programs: one JSON object per page, on one line. The one formatter of the
// record behind --json, the archive listing, MQTT and the window's export.
#pragma once

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "decoder/page_record.h"

// "2026-12-15T22:30:05Z": UTC, so that the record means the same wherever it is read.
std::string IsoTimestamp(std::chrono::system_clock::time_point when);
// The text as a JSON string with its quotes; control characters and bytes outside ASCII are
// written as \u escapes, so the line is plain ASCII whatever the page holds.
std::string JsonString(std::string_view text);
// For names (a file's path): valid UTF-8 is kept as it is, but for control characters (C1 ones
// too), which are escaped; anything else is written as JsonString writes it.
std::string JsonUtf8String(std::string_view text);

// A position in seconds as a JSON number: three decimals while they are a plausible place in a
// recording; past that the shortest form that reads back as the same number (1e+308), never cut
// short. nullopt for a position that is not known: negative, infinite or not a number.
std::optional<std::string> PositionNumber(double position);

// A field added after the record's own: its name and its value as JSON text.
struct JsonField {
    std::string_view name;
    std::string value;
};

// {"time":...,"baud":...,"ric":...,"function":...,"type":...,"text":...,"corrected_bits":...,
//  "uncorrectable":...} then "source" and "position" (seconds, three decimals; a number too large
// for them in its shortest exact form) when known (a position that is negative, infinite or not
// a number is not known), then
// "alias" and "charset" when the page has them, then "alert" (the names of the alert rules the page
// matched) when it matched any, then "station" when known and "stations" (every station's name) for
// a page heard by several, then the extra fields: only ever added at the end, so that readers
// of the first fields stay right. The text is written as JsonUtf8String writes it: a national
// variant's letters as UTF-8, the 7-bit text of every other page as plain ASCII.
// "uncorrectable" is the record's damaged mark, under the name readers know it by.
std::string PageJson(const PageRecord& page, std::initializer_list<JsonField> extra = {});
// A later copy of a page passed on already: its record with "repeat" (the copies so far beyond the
// first) and "channels" (every frequency the page came on, 0 for the audio input) at the end.
std::string RepeatJson(const PageRecord& copy, const PageRepeat& repeat);
