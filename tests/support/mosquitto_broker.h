// A real MQTT broker for one test: Debian's mosquitto, started as a child process on 127.0.0.1 on
// a free port, with persistence in the test's own folder (so that a subscriber's session and its
// queued pages survive a restart), and always stopped at the end. Nothing else is contacted.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

extern char** environ;

// What a broker asks of its clients beyond the defaults: a login (a password file made with
// mosquitto_passwd), TLS with the given files, a client certificate.
struct BrokerSecurity {
    std::string user;
    std::string password;
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    bool requireCertificate = false;
};

class MosquittoBroker {
  public:
    explicit MosquittoBroker(const BrokerSecurity& security = BrokerSecurity())
        : port_(FreePort()) {
        std::ofstream config(dir_ / "mosquitto.conf");
        config << "listener " << port_ << " 127.0.0.1\n";
        if (!security.certFile.empty()) {
            config << "cafile " << security.caFile << "\n"
                   << "certfile " << security.certFile << "\n"
                   << "keyfile " << security.keyFile << "\n"
                   << "require_certificate " << (security.requireCertificate ? "true" : "false")
                   << "\n";
        }
        if (!security.user.empty()) {
            const std::string passwords = (dir_ / "passwords").string();
            RunPasswd(passwords, security.user, security.password);
            config << "allow_anonymous false\n"
                   << "password_file " << passwords << "\n";
        } else {
            config << "allow_anonymous true\n";
        }
        config << "persistence true\n"
               << "persistence_location " << dir_.path().string() << "/\n"
               << "log_dest none\n"
               // Run as root, mosquitto would drop to its own user,
               // which cannot write the test's folder.
               << "user " << UserName() << "\n";
        config.close();
        Start();
    }
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;
    ~MosquittoBroker() { Stop(); }

    int port() const { return port_; }
    std::string Url(const std::string& topic) const {
        return "mqtt://127.0.0.1:" + std::to_string(port_) + "/" + topic;
    }

    // Starts the broker and waits until it takes connections.
    void Start() {
        if (pid_ > 0) return;
        const std::string config = (dir_ / "mosquitto.conf").string();
        const char* argv[] = {"mosquitto", "-c", config.c_str(), nullptr};
        if (::posix_spawnp(&pid_, "mosquitto", nullptr, nullptr, const_cast<char* const*>(argv),
                           environ) != 0) {
            pid_ = 0;
            throw std::runtime_error("cannot start mosquitto");
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Accepts()) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("mosquitto does not listen");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // SIGTERM: the broker saves its persistent sessions and exits; waited for.
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }

    // A port nothing listens on (bound and released at once).
    static int FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    std::string Url(const std::string& scheme, const std::string& topic) const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + "/" + topic;
    }

  private:
    // mosquitto_passwd -b takes the password as an argument: fine for a test's throwaway one.
    static void RunPasswd(const std::string& file, const std::string& user,
                          const std::string& password) {
        const char* argv[] = {"mosquitto_passwd", "-c",   "-b", file.c_str(), user.c_str(),
                              password.c_str(),   nullptr};
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "mosquitto_passwd", nullptr, nullptr,
                           const_cast<char* const*>(argv), environ) != 0)
            throw std::runtime_error("cannot run mosquitto_passwd");
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("mosquitto_passwd failed");
    }

    static std::string UserName() {
        const passwd* user = ::getpwuid(::geteuid());
        return user != nullptr ? user->pw_name : "root";
    }

    bool Accepts() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    TempDir dir_;
    int port_;
    pid_t pid_ = 0;
};
