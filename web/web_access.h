// Who may look at the web view: the users of a password file that pelorand-cli manages (each a
// salted PBKDF2 hash), a read-only token, and what anonymous viewers are shown when they are let
// in at all. The server asks Admit for each request's credentials.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

struct WebAccessSettings {
    std::optional<std::string> usersPath;
    std::optional<std::string> tokenPath;
    // Anonymous viewers are let in even though a login or token is configured.
    bool anonymousAllowed = false;
    // For anonymous viewers: these RICs' pages are left out, and with hideText every text.
    std::set<std::int32_t> hiddenRics;
    bool hideText = false;
};

enum class Viewer { kRefused, kAnonymous, kKnown };

class WebAccess {
  public:
    // PBKDF2-HMAC-SHA256 rounds: about a tenth of a second on a small board, so that a stolen
    // file gives up its passwords slowly; a known login is remembered (see Admit).
    static constexpr int kRounds = 200000;

    // Reads the users and the token; the reason when either file cannot be read or is malformed.
    std::optional<std::string> Load(const WebAccessSettings& settings);
    // Whether a login or a token is configured.
    bool guarded() const { return !users_.empty() || !token_.empty(); }
    const WebAccessSettings& settings() const { return settings_; }

    // The viewer for a request's Basic credentials (user, password) or token, either may be
    // empty. A login found right is remembered (a digest of it, for ten minutes), so that the
    // slow hash runs once per viewer, not once per request.
    Viewer Admit(std::string_view user, std::string_view password, std::string_view token);

    // Whether an anonymous viewer may see this RIC's pages.
    bool HiddenFromAnonymous(std::int32_t ric) const {
        return settings_.hiddenRics.count(ric) != 0;
    }

    // Adds or replaces `name` in the users file (created, readable by its owner alone, when
    // missing); the reason when it cannot.
    static std::optional<std::string> AddUser(const std::string& path, const std::string& name,
                                              const std::string& password);

  private:
    bool CheckPassword(std::string_view user, std::string_view password) const;

    WebAccessSettings settings_;
    // name -> "salt-hex:hash-hex"
    std::map<std::string, std::string, std::less<>> users_;
    std::string token_;
    std::mutex mutex_;
    std::map<std::string, std::chrono::steady_clock::time_point> remembered_;
    std::mutex hashing_;
};
