#include "cli/mqtt_flags.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <string_view>

#include "outputs/mqtt_url.h"

void AddMqttFlags(CLI::App& app, MqttFlags& flags, CLI::Option* list) {
    auto* mqtt =
        app.add_option("--mqtt", flags.url,
                       "also publish every page's JSON record to this MQTT broker (QoS 1; "
                       "mqtts:// for TLS; default port 1883, 8883 for mqtts, default topic "
                       "pelorand/pages)")
            ->check([](const std::string& text) {
                std::string error;
                return MqttUrl::Parse(text, error) ? std::string() : error;
            })
            ->excludes(list)
            ->option_text("mqtt[s]://HOST[:PORT]/TOPIC");
    app.add_option("--mqtt-cafile", flags.caFile,
                   "with mqtts://: trust the broker's certificate if this CA signed it (default: "
                   "the system's CA store)")
        ->needs(mqtt)
        ->check(CLI::ExistingFile)
        ->option_text("PATH");
    auto* cert = app.add_option("--mqtt-cert", flags.certFile,
                                "with mqtts://: log in with this client certificate (PEM)")
                     ->needs(mqtt)
                     ->check(CLI::ExistingFile)
                     ->option_text("PATH");
    auto* key = app.add_option("--mqtt-key", flags.keyFile,
                               "with --mqtt-cert: the client certificate's private key (PEM)")
                    ->needs(cert)
                    ->check(CLI::ExistingFile)
                    ->option_text("PATH");
    cert->needs(key);
    auto* user = app.add_option("--mqtt-user", flags.user,
                                "log in to the broker as this user; the password comes from "
                                "--mqtt-password-file or the environment variable " +
                                    std::string(kMqttPasswordVariable))
                     ->needs(mqtt)
                     ->option_text("NAME");
    app.add_option("--mqtt-password-file", flags.passwordFile,
                   "with --mqtt-user: the password is this file's first line")
        ->needs(user)
        ->option_text("PATH");
    auto* prefix = app.add_option("--mqtt-discovery-prefix", flags.discoveryPrefix,
                                  "announce the pages to Home Assistant under this discovery "
                                  "prefix (default homeassistant)")
                       ->needs(mqtt)
                       ->check([](const std::string& text) {
                           std::string error;
                           if (text.empty()) return std::string("an empty prefix");
                           return MqttUrl::Parse("mqtt://h/" + text, error) ? std::string() : error;
                       })
                       ->option_text("PREFIX");
    app.add_flag("--no-mqtt-discovery", flags.noDiscovery,
                 "publish no Home Assistant discovery messages")
        ->needs(mqtt)
        ->excludes(prefix)
        ->option_text(" ");
}

std::optional<std::string> PasswordOnCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg == "--mqtt-password" || arg.starts_with("--mqtt-password=")) {
            return std::string(
                       "a password is never taken on the command line, where other users "
                       "see it: use --mqtt-password-file PATH or the environment "
                       "variable ") +
                   kMqttPasswordVariable;
        }
    }
    return std::nullopt;
}

MqttAccess MakeMqttAccess(const MqttFlags& flags) {
    MqttAccess access;
    if (!flags.url) return access;
    std::string error;
    const auto url = MqttUrl::Parse(*flags.url, error);
    if (url && !url->tls && (!flags.caFile.empty() || !flags.certFile.empty()))
        throw CLI::ValidationError(
            "--mqtt-cafile, --mqtt-cert and --mqtt-key need an mqtts:// URL");
    access.caFile = flags.caFile;
    access.certFile = flags.certFile;
    access.keyFile = flags.keyFile;
    access.user = flags.user;
    access.discoveryPrefix = flags.noDiscovery ? std::string() : flags.discoveryPrefix;
    if (!flags.passwordFile.empty()) {
        access.password = ReadMqttPassword(flags.passwordFile, error);
        if (!access.password) throw CLI::ValidationError(error);
    } else if (!flags.user.empty()) {
        // An empty variable is no password, as an unset one.
        const char* password = std::getenv(kMqttPasswordVariable);
        if (password != nullptr && *password != '\0') access.password = password;
    }
    return access;
}
