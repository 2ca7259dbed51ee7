#include "outputs/mqtt_discovery.h"

#include "decoder/page_json.h"

namespace {

// Home Assistant wants an event_type in each event's JSON; the page record has none, so the entity
// makes one of it ("repeat" for a later copy of a page, which has a "repeat" count) and keeps the
// page's main fields as the event's attributes.
constexpr const char* kValueTemplate =
    "{\"event_type\":\"{{ 'repeat' if value_json.repeat is defined else 'page' }}\","
    "\"ric\":{{ value_json.ric }},"
    "\"function\":{{ value_json.function }},\"type\":{{ value_json.type | to_json }},"
    "\"text\":{{ value_json.text | to_json }}}";

std::string EventConfig(const std::string& name, const std::string& uniqueId,
                        const std::string& stateTopic, const std::string& pagesTopic) {
    const std::string node = mqtt_topics::Node(pagesTopic);
    std::string json = "{\"name\":" + JsonUtf8String(name);
    json += ",\"unique_id\":" + JsonUtf8String(uniqueId);
    json += ",\"state_topic\":" + JsonUtf8String(stateTopic);
    json += ",\"event_types\":[\"page\",\"repeat\"]";
    json += ",\"value_template\":" + JsonString(kValueTemplate);
    json += ",\"qos\":1";
    json +=
        ",\"availability\":[{\"topic\":" + JsonUtf8String(mqtt_topics::Availability(pagesTopic)) +
        ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"}]";
    json += ",\"device\":{\"identifiers\":[" + JsonUtf8String(node) +
            "],\"name\":" + JsonUtf8String("Pelorand " + pagesTopic) +
            ",\"manufacturer\":\"Pelorand\"}";
    return json + '}';
}

}  // namespace

namespace mqtt_topics {

std::string Availability(const std::string& pagesTopic) {
    return pagesTopic + "/availability";
}

std::string Ric(const std::string& pagesTopic, std::int32_t ric) {
    return pagesTopic + "/ric/" + std::to_string(ric);
}

std::string Node(const std::string& pagesTopic) {
    std::string node = pagesTopic;
    for (char& c : node) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!kept) c = '_';
    }
    return node;
}

}  // namespace mqtt_topics

std::vector<MqttMessage> DiscoveryMessages(const std::string& prefix, const std::string& pagesTopic,
                                           const AliasBook& aliases) {
    std::vector<MqttMessage> messages;
    if (prefix.empty()) return messages;
    const std::string node = mqtt_topics::Node(pagesTopic);
    const std::string base = prefix + "/event/" + node + "/";
    messages.push_back(
        {base + "pages/config", EventConfig("Pages", node + "_pages", pagesTopic, pagesTopic)});
    for (const auto& [ric, entry] : aliases.entries()) {
        if (!entry.announce) continue;
        const std::string object = "ric_" + std::to_string(ric);
        const std::string name = entry.name.empty() ? "RIC " + std::to_string(ric) : entry.name;
        messages.push_back({base + object + "/config",
                            EventConfig(name, node + "_" + object,
                                        mqtt_topics::Ric(pagesTopic, ric), pagesTopic)});
    }
    return messages;
}
