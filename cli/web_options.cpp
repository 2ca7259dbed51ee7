#include "cli/web_options.h"

#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <iostream>

#include "cli/console.h"

namespace {

std::optional<std::int32_t> Ric(const std::string& text) {
    std::int32_t ric = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ric);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || ric < 0)
        return std::nullopt;
    return ric;
}

// Echo off while the password is typed at a terminal; restored when it is read.
class QuietTerminal {
  public:
    QuietTerminal() {
        if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
        if (active_) std::cerr << "Password: " << std::flush;
    }
    ~QuietTerminal() {
        if (!active_) return;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        std::cerr << '\n';
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

  private:
    termios saved_{};
    bool active_ = false;
};

}  // namespace

void AddWebOptions(CLI::App& app, WebOptions& options, CLI::Option* archive, CLI::Option* list) {
    auto* serve =
        app.add_option("--serve", options.serve,
                       "serve the web view of the archive on this port (default 127.0.0.1:8080) "
                       "while decoding, or without an input until Ctrl-C")
            ->expected(0, 1)
            ->needs(archive)
            ->excludes(list)
            ->check([](const std::string& text) {
                WebServerSettings settings;
                if (text.empty()) return std::string();
                auto problem = ParseServeAddress(text, settings);
                return problem ? *problem : std::string();
            })
            ->option_text("[ADDR:]PORT");
    auto* users = app.add_option("--serve-users", options.usersPath,
                                 "the web view's users and their password hashes (a login is "
                                 "then needed)")
                      ->option_text("FILE");
    app.add_option("--add-web-user", options.addUser,
                   "add or change this user in the --serve-users file, the password read from "
                   "standard input, and exit")
        ->needs(users)
        ->excludes(serve)
        ->option_text("NAME");
    app.add_option("--serve-token-file", options.tokenPath,
                   "a read-only token for the web view (its first line, 16 characters or more), "
                   "given as Authorization: Bearer or ?token=")
        ->needs(serve)
        ->option_text("FILE");
    app.add_flag("--serve-public", options.anonymous,
                 "let anonymous viewers in even with a login or token configured")
        ->needs(serve)
        ->option_text(" ");
    app.add_option("--serve-hide-ric", options.hiddenRics,
                   "leave this RIC's pages out for anonymous viewers (repeat for more)")
        ->needs(serve)
        ->check([](const std::string& text) {
            return Ric(text) ? std::string() : "not a RIC: " + text;
        })
        ->option_text("RIC");
    app.add_flag("--serve-hide-text", options.hideText, "show anonymous viewers no page texts")
        ->needs(serve)
        ->option_text(" ");
    auto* cert = app.add_option("--serve-cert", options.certPath,
                                "serve over TLS with this certificate (PEM)")
                     ->needs(serve)
                     ->option_text("FILE");
    app.add_option("--serve-key", options.keyPath, "the certificate's private key (PEM)")
        ->needs(cert)
        ->option_text("FILE");
    cert->needs("--serve-key");
}

WebServerSettings MakeWebSettings(const WebOptions& options, const std::string& archivePath) {
    WebServerSettings settings;
    if (options.serve && !options.serve->empty()) ParseServeAddress(*options.serve, settings);
    settings.archivePath = archivePath;
    settings.access.usersPath = options.usersPath;
    settings.access.tokenPath = options.tokenPath;
    settings.access.anonymousAllowed = options.anonymous;
    for (const std::string& ric : options.hiddenRics) settings.access.hiddenRics.insert(*Ric(ric));
    settings.access.hideText = options.hideText;
    settings.certPath = options.certPath;
    settings.keyPath = options.keyPath;
    return settings;
}

int AddWebUser(const WebOptions& options, std::istream& in) {
    std::string password;
    {
        QuietTerminal quiet;
        std::getline(in, password);
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (auto failure = WebAccess::AddUser(*options.usersPath, *options.addUser, password)) {
        StderrReporter().ReportError(*failure);
        return 1;
    }
    return 0;
}
