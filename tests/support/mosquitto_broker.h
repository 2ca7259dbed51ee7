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

class MosquittoBroker {
  public:
    MosquittoBroker() : port_(FreePort()) {
        std::ofstream(dir_ / "mosquitto.conf")
            << "listener " << port_ << " 127.0.0.1\n"
            << "allow_anonymous true\n"
            << "persistence true\n"
            << "persistence_location " << dir_.path().string() << "/\n"
            << "log_dest none\n"
            // Run as root, mosquitto would drop to its own user,
            // which cannot write the test's folder.
            << "user " << UserName() << "\n";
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

  private:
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
