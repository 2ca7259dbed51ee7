// How the publisher gets into a broker and what it tells home automation there: TLS files, the
// user and password, and Home Assistant discovery. The password is kept for the connection only
// and is never part of any message.
#pragma once

#include <optional>
#include <string>

#include "common/alias_book.h"

struct MqttAccess {
    // mqtts only: the CA that signed the broker's certificate; empty for the system's CA store.
    std::string caFile;
    // A client certificate and its key, both or neither.
    std::string certFile;
    std::string keyFile;
    // Empty: no user name is sent.
    std::string user;
    std::optional<std::string> password;
    // Where Home Assistant looks for discovery messages; empty: none are published.
    std::string discoveryPrefix = "homeassistant";
    // Each entry marked `announce` becomes an entity of its own.
    AliasBook aliases;
    // Set: the pages (and availability and discovery) go under TOPIC/NAME instead of TOPIC, so
    // that one broker keeps stations apart by topic too.
    std::string topicStation;
};

// The first line of the file at `path`, without its line end: the password. nullopt, with a
// reason in `error` that never quotes the file's content, when it cannot be read or is empty.
std::optional<std::string> ReadMqttPassword(const std::string& path, std::string& error);

// A libmosquitto return code as a sentence, the system's own for an error it passes on.
std::string MqttErrorText(int rc);
