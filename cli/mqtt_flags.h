// pelorand-cli's MQTT options: --mqtt and how the tool gets into the broker (TLS files, the user
// and the password from a file or the environment, never from the command line, where other
// users see it) and what it announces to Home Assistant.
#pragma once

#include <optional>
#include <string>

#include "outputs/mqtt_access.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

struct MqttFlags {
    std::optional<std::string> url;
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    std::string user;
    std::string passwordFile;
    std::string discoveryPrefix = "homeassistant";
    bool noDiscovery = false;
};

// The environment variable the password is read from when no file is given.
inline constexpr const char* kMqttPasswordVariable = "PELORAND_MQTT_PASSWORD";

// `list`: the option the MQTT options cannot go with.
void AddMqttFlags(CLI::App& app, MqttFlags& flags, CLI::Option* list);
// A password typed on the command line (--mqtt-password, --mqtt-password=...): refused before
// any parsing, with a sentence that does not repeat it. nullopt when there is none.
std::optional<std::string> PasswordOnCommandLine(int argc, const char* const* argv);
// After parsing: what the options need of each other, and the password read. Throws
// CLI::ValidationError with the reason, which never holds the password.
MqttAccess MakeMqttAccess(const MqttFlags& flags);
