// The topics the publisher uses besides the pages' own, and the retained Home Assistant discovery
// messages that announce the page stream, and each alias marked for it, as event entities.
//
//   TOPIC                 every page's JSON record (and, with dedupe, each repeat's)
//   TOPIC/ric/RIC         the records of pages to an announced alias's RIC
//   TOPIC/availability    "online" (retained) while connected, "offline" at the end or as the
//                         broker's last will when the link dies
//   PREFIX/event/NODE/OBJECT/config   discovery (retained); NODE is TOPIC with every character
//                         outside [A-Za-z0-9_-] made '_', OBJECT "pages" or "ric_RIC"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/alias_book.h"

struct MqttMessage {
    std::string topic;
    std::string payload;
};

namespace mqtt_topics {

inline constexpr const char* kOnline = "online";
inline constexpr const char* kOffline = "offline";

std::string Availability(const std::string& pagesTopic);
std::string Ric(const std::string& pagesTopic, std::int32_t ric);
// TOPIC as a discovery node id.
std::string Node(const std::string& pagesTopic);

}  // namespace mqtt_topics

// The stream's entity first, then one per announced alias in RIC order. None for an empty prefix.
std::vector<MqttMessage> DiscoveryMessages(const std::string& prefix, const std::string& pagesTopic,
                                           const AliasBook& aliases);
