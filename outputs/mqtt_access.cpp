#include "outputs/mqtt_access.h"

#include <mosquitto.h>

#include <cerrno>
#include <fstream>
#include <system_error>

namespace {

// No password is longer; a larger file is the wrong file.
constexpr std::size_t kMaxPasswordBytes = 4096;

}  // namespace

std::optional<std::string> ReadMqttPassword(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read the MQTT password file " + path + ": " +
                std::error_code(errno, std::generic_category()).message();
        return std::nullopt;
    }
    std::string password;
    char c = 0;
    while (file.get(c) && c != '\n') {
        if (password.size() == kMaxPasswordBytes) {
            error = "the MQTT password file " + path + " holds no password on its first line";
            return std::nullopt;
        }
        password += c;
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        error = "the MQTT password file " + path + " holds no password on its first line";
        return std::nullopt;
    }
    return password;
}

std::string MqttErrorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return std::error_code(errno, std::generic_category()).message();
    return mosquitto_strerror(rc);
}
