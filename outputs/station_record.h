// A page record from a station's MQTT messages, read back into a page for the collector's
// archive. Messages that are no page records (the availability topic's "online", a repeat's
// record, a record on an announced RIC's own topic, anything malformed) are told apart and left.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "outputs/archived_page.h"

// What a message on the stations' topics is: a page record, one of the messages a station sends
// besides (availability, a repeat, a RIC topic's copy), or something malformed.
enum class StationMessage { kPage, kOther, kMalformed };

// The page in `payload` published on `topic`; nullopt, with the reason in `why` and what the
// message is in `kind`, when it is not a station's page record. Texts arrive as UTF-8 and are kept
// so; numbers out of their range, a time that is none, or a station's name no station may have make
// the record refused.
std::optional<ArchivedPage> ReadStationRecord(std::string_view topic, std::string_view payload,
                                              std::string& why, StationMessage& kind);
