#include "common/station_name.h"

#include <unistd.h>

#include <climits>

namespace {

bool Unfit(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == ',' || c == '/' || c == '+' || c == '#';
}

}  // namespace

std::optional<std::string> StationNameProblem(std::string_view name) {
    if (name.empty()) return "a station's name cannot be empty";
    if (name.size() > kMaxStationName) {
        return "a station's name is at most " + std::to_string(kMaxStationName) + " bytes long";
    }
    for (const char c : name) {
        if (Unfit(c)) {
            return "a station's name cannot hold a control character, a comma, '/', '+' or '#'";
        }
    }
    return std::nullopt;
}

std::string DefaultStationName() {
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return "station";
    std::string name(host);
    name = name.substr(0, name.find('.'));
    if (name.size() > kMaxStationName) name.resize(kMaxStationName);
    for (char& c : name)
        if (Unfit(c)) c = '_';
    return name.empty() ? "station" : name;
}

bool ListsStation(std::string_view stations, std::string_view name) {
    while (!stations.empty()) {
        const std::size_t comma = stations.find(',');
        if (stations.substr(0, comma) == name) return true;
        if (comma == std::string_view::npos) return false;
        stations.remove_prefix(comma + 1);
    }
    return false;
}

std::string WithStation(std::string stations, std::string_view name) {
    if (name.empty() || ListsStation(stations, name)) return stations;
    if (!stations.empty()) stations += ',';
    return stations += name;
}
