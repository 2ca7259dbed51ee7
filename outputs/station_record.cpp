#include "outputs/station_record.h"

#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/station_name.h"

using nlohmann::json;

namespace {

// Records are a few hundred bytes; anything far larger is no station's.
constexpr std::size_t kMaxPayload = 64 * 1024;

// TOPIC/ric/RIC holds copies of the records on TOPIC.
bool RicTopic(std::string_view topic) {
    const std::size_t slash = topic.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == topic.size()) return false;
    for (const char c : topic.substr(slash + 1))
        if (c < '0' || c > '9') return false;
    return topic.substr(0, slash).ends_with("/ric") || topic.substr(0, slash) == "ric";
}

// "2026-12-15T22:30:05Z" as milliseconds since 1970.
std::optional<std::int64_t> TimeMs(const std::string& text) {
    std::tm fields{};
    int year = 0;
    int month = 0;
    char end = 0;
    if (text.size() != 20 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &fields.tm_mday,
                    &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &end) != 7 ||
        end != 'Z' || year < 1970 || month < 1 || month > 12 || fields.tm_mday < 1 ||
        fields.tm_mday > 31 || fields.tm_hour > 23 || fields.tm_min > 59 || fields.tm_sec > 60)
        return std::nullopt;
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    return static_cast<std::int64_t>(::timegm(&fields)) * 1000;
}

template <typename Number>
bool Read(const json& record, const char* name, Number& value, Number low, Number high) {
    const auto field = record.find(name);
    if (field == record.end()) return true;
    if (!field->is_number_integer()) return false;
    const auto number = field->get<std::int64_t>();
    if (number < static_cast<std::int64_t>(low) || number > static_cast<std::int64_t>(high))
        return false;
    value = static_cast<Number>(number);
    return true;
}

bool ReadText(const json& record, const char* name, std::string& value) {
    const auto field = record.find(name);
    if (field == record.end()) return true;
    if (!field->is_string()) return false;
    value = field->get<std::string>();
    return true;
}

// The alert rules a page matched, as a list of names; a record may name no more than a page could
// have matched.
bool ReadAlerts(const json& record, std::vector<std::string>& names) {
    constexpr std::size_t kMaxAlerts = 256;
    const auto field = record.find("alert");
    if (field == record.end()) return true;
    if (!field->is_array() || field->size() > kMaxAlerts) return false;
    for (const json& name : *field) {
        if (!name.is_string()) return false;
        names.push_back(name.get<std::string>());
    }
    return true;
}

// A capcode as the record writes it: nine digits.
bool ReadCapcode(const json& record, const char* name, std::int32_t& value) {
    std::string text;
    if (!ReadText(record, name, text)) return false;
    if (text.empty()) return true;
    std::int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || number > std::numeric_limits<std::int32_t>::max()) return false;
        number = number * 10 + (c - '0');
    }
    if (number > std::numeric_limits<std::int32_t>::max()) return false;
    value = static_cast<std::int32_t>(number);
    return true;
}

bool ReadFlex(const json& record, ArchivedPage& page) {
    std::string protocol = "pocsag";
    if (!ReadText(record, "protocol", protocol)) return false;
    if (protocol == "pocsag") return true;
    if (protocol != "flex") return false;
    page.protocol = Protocol::kFlex;
    const auto incomplete = record.find("incomplete");
    if (incomplete != record.end()) {
        if (!incomplete->is_boolean()) return false;
        page.incomplete = incomplete->get<bool>();
    }
    return ReadText(record, "mode", page.mode) && Read(record, "cycle", page.cycle, -1, 14) &&
           Read(record, "frame", page.frame, -1, 127) && ReadCapcode(record, "group", page.group);
}

std::optional<ArchivedPage> FromRecord(const json& record, std::string& why) {
    ArchivedPage page;
    std::string time;
    const auto damaged = record.find("uncorrectable");
    const auto position = record.find("position");
    constexpr auto kInt32Max = std::numeric_limits<std::int32_t>::max();
    const bool fields =
        record.contains("ric") && record.contains("text") && ReadText(record, "time", time) &&
        Read(record, "baud", page.bitRate, 0, kInt32Max) &&
        Read(record, "ric", page.ric, 0, kInt32Max) &&
        Read(record, "function", page.function, 0, 3) && ReadText(record, "type", page.type) &&
        ReadText(record, "text", page.text) &&
        Read(record, "corrected_bits", page.correctedBits, 0, kInt32Max) &&
        Read<std::int64_t>(record, "frequency", page.frequencyHz, 0, 1'000'000'000'000) &&
        ReadText(record, "source", page.source) && ReadText(record, "station", page.station) &&
        ReadText(record, "alias", page.alias) && ReadText(record, "charset", page.charset) &&
        ReadAlerts(record, page.alerts) && damaged != record.end() && damaged->is_boolean() &&
        ReadFlex(record, page) && (position == record.end() || position->is_number());
    const auto received = fields ? TimeMs(time) : std::nullopt;
    if (!received) {
        why = "a record without the fields of a page";
        return std::nullopt;
    }
    if (!page.station.empty() && StationNameProblem(page.station)) {
        why = "a record with a station's name no station may have";
        return std::nullopt;
    }
    page.receivedMs = *received;
    page.damaged = damaged->get<bool>();
    if (position != record.end()) page.position = position->get<double>();
    page.stations = page.station;
    return page;
}

}  // namespace

std::optional<ArchivedPage> ReadStationRecord(std::string_view topic, std::string_view payload,
                                              std::string& why, StationMessage& kind) {
    kind = StationMessage::kOther;
    if (topic.ends_with("/availability") && (payload == "online" || payload == "offline")) {
        why = "a station's availability";
        return std::nullopt;
    }
    if (RicTopic(topic)) {
        why = "a copy on a RIC's own topic";
        return std::nullopt;
    }
    kind = StationMessage::kMalformed;
    if (payload.size() > kMaxPayload) {
        why = "a message too large for a page record";
        return std::nullopt;
    }
    const json record = json::parse(payload, nullptr, false);
    if (!record.is_object()) {
        why = "not a page record";
        return std::nullopt;
    }
    // The first copy was published as a page already.
    if (record.contains("repeat")) {
        kind = StationMessage::kOther;
        why = "a repeat of a page";
        return std::nullopt;
    }
    auto page = FromRecord(record, why);
    if (page) kind = StationMessage::kPage;
    return page;
}
