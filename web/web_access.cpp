#include "web/web_access.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
constexpr std::chrono::minutes kRemembered{10};
// A bound on the remembered logins, so that many viewers cannot grow it without end.
constexpr std::size_t kMaxRemembered = 1000;

std::string Hex(const unsigned char* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::vector<unsigned char> Unhex(std::string_view text) {
    std::vector<unsigned char> bytes;
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0) return {};
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

std::array<unsigned char, kHashBytes> Hash(std::string_view password,
                                           const std::vector<unsigned char>& salt) {
    std::array<unsigned char, kHashBytes> hash{};
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                      static_cast<int>(salt.size()), WebAccess::kRounds, EVP_sha256(),
                      static_cast<int>(hash.size()), hash.data());
    return hash;
}

std::string Digest(std::string_view user, std::string_view password) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    const std::string both = std::string(user) + '\0' + std::string(password);
    EVP_Digest(both.data(), both.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return Hex(digest.data(), length);
}

bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (const char c : name) {
        if (c == ':' || static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> WebAccess::Load(const WebAccessSettings& settings) {
    settings_ = settings;
    users_.clear();
    token_.clear();
    if (settings.usersPath) {
        std::ifstream in(*settings.usersPath);
        if (!in) return "cannot read the web users file " + *settings.usersPath;
        std::string line;
        while (std::getline(in, line)) {
            const auto colon = line.find(':');
            if (line.empty()) continue;
            if (colon == std::string::npos || !ValidName(line.substr(0, colon)))
                return "the web users file " + *settings.usersPath + " is malformed";
            users_[line.substr(0, colon)] = line.substr(colon + 1);
        }
    }
    if (settings.tokenPath) {
        std::ifstream in(*settings.tokenPath);
        if (!in || !std::getline(in, token_))
            return "cannot read the web token file " + *settings.tokenPath;
        // Shorter tokens could be guessed over the network.
        if (token_.size() < 16)
            return "the web token in " + *settings.tokenPath + " is shorter than 16 characters";
    }
    return std::nullopt;
}

bool WebAccess::CheckPassword(std::string_view user, std::string_view password) const {
    const auto found = users_.find(user);
    if (found == users_.end()) return false;
    const std::string& stored = found->second;
    const auto colon = stored.find(':');
    if (colon == std::string::npos) return false;
    const std::vector<unsigned char> salt = Unhex(std::string_view(stored).substr(0, colon));
    const std::vector<unsigned char> expected = Unhex(std::string_view(stored).substr(colon + 1));
    if (salt.size() != kSaltBytes || expected.size() != kHashBytes) return false;
    const auto hash = Hash(password, salt);
    return CRYPTO_memcmp(hash.data(), expected.data(), kHashBytes) == 0;
}

Viewer WebAccess::Admit(std::string_view user, std::string_view password, std::string_view token) {
    if (!token.empty()) {
        return !token_.empty() && token.size() == token_.size() &&
                       CRYPTO_memcmp(token.data(), token_.data(), token_.size()) == 0
                   ? Viewer::kKnown
                   : Viewer::kRefused;
    }
    if (user.empty()) {
        return !guarded() || settings_.anonymousAllowed ? Viewer::kAnonymous : Viewer::kRefused;
    }
    const std::string digest = Digest(user, password);
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        const auto found = remembered_.find(digest);
        if (found != remembered_.end() && found->second > now) return Viewer::kKnown;
    }
    bool right = false;
    {
        // One slow hash at a time: a flood of wrong passwords takes one core, not all of them,
        // and is slowed to the hash's pace.
        std::lock_guard hashing(hashing_);
        right = CheckPassword(user, password);
    }
    if (!right) return Viewer::kRefused;
    std::lock_guard lock(mutex_);
    if (remembered_.size() >= kMaxRemembered) remembered_.clear();
    remembered_[digest] = now + kRemembered;
    return Viewer::kKnown;
}

std::optional<std::string> WebAccess::AddUser(const std::string& path, const std::string& name,
                                              const std::string& password) {
    if (!ValidName(name))
        return "a web user's name is 1 to 64 characters, without spaces or colons";
    if (password.size() < 8) return "a web user's password is at least 8 characters";
    std::vector<std::string> lines;
    {
        std::ifstream in(path);
        std::string line;
        while (in && std::getline(in, line)) {
            if (!line.empty() && line.substr(0, line.find(':')) != name) lines.push_back(line);
        }
    }
    std::vector<unsigned char> salt(kSaltBytes);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        return "no random salt could be made";
    const auto hash = Hash(password, salt);
    lines.push_back(name + ':' + Hex(salt.data(), salt.size()) + ':' +
                    Hex(hash.data(), hash.size()));
    const std::string temporary = path + ".new";
    const mode_t old = ::umask(077);
    std::ofstream out(temporary, std::ios::trunc);
    ::umask(old);
    for (const std::string& line : lines) out << line << '\n';
    out.close();
    if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return "cannot write the web users file " + path;
    }
    return std::nullopt;
}
