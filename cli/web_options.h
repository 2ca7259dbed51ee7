// pelorand-cli's web view options: --serve and its access, and --add-web-user, which manages the
// users file from the terminal.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "web/web_server.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

struct WebOptions {
    // --serve [ADDR:]PORT; empty for the default port.
    std::optional<std::string> serve;
    std::optional<std::string> usersPath;
    std::optional<std::string> addUser;
    std::optional<std::string> tokenPath;
    bool anonymous = false;
    std::vector<std::string> hiddenRics;
    bool hideText = false;
    std::optional<std::string> certPath;
    std::optional<std::string> keyPath;
};

void AddWebOptions(CLI::App& app, WebOptions& options, CLI::Option* archive, CLI::Option* list);

// The server's settings over `archivePath`.
WebServerSettings MakeWebSettings(const WebOptions& options, const std::string& archivePath);

// --add-web-user NAME: the password from the first line of `in` (not echoed when it is a
// terminal). Returns the exit status, after one line on stderr when it failed.
int AddWebUser(const WebOptions& options, std::istream& in);
