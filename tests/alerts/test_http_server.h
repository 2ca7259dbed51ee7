// A small HTTP server for the webhook tests, on 127.0.0.1 in the test's own process: it answers
// each request with the next status of its list and keeps the bodies. Listening but never
// serving, it is a dead webhook: the kernel accepts connections and nothing answers. Every wait is
// bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TestHttpServer {
  public:
    // address{} leaves the port 0, so bind takes a free loopback port chosen by the kernel, and
    // getsockname reads it back. Once listen has run, the kernel accepts up to its backlog even if
    // Serve is never called.
    TestHttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    // Joins the serving thread before closing the listener. A server whose statuses were not all
    // used waits here until the thread's 10 s poll runs out.
    ~TestHttpServer() {
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }

    std::string Url(const std::string& path = "/hook") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Answers one request per status, each waited for at most 10 s.
    void Serve(std::vector<int> statuses) {
        // The thread owns its copy of the statuses and uses each one once, in order.
        thread_ = std::thread([this, statuses = std::move(statuses)] {
            for (const int status : statuses) {
                pollfd entry{listener_, POLLIN, 0};
                // If no connection comes within 10 s, the thread ends, and the remaining statuses
                // go unused.
                if (::poll(&entry, 1, 10000) != 1) return;
                const int client = ::accept(listener_, nullptr, nullptr);
                std::string body;
                // The body is kept only when a whole request was read, but the status is sent
                // either way.
                if (ReadRequest(client, body)) {
                    const std::lock_guard lock(mutex_);
                    bodies_.push_back(body);
                }
                const std::string answer = "HTTP/1.1 " + std::to_string(status) +
                                           " Answer\r\nContent-Length: 0\r\nConnection: "
                                           "close\r\n\r\n";
                ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }

    std::vector<std::string> bodies() const {
        const std::lock_guard lock(mutex_);
        return bodies_;
    }

  private:
    // Reads until the blank line after the headers, then until Content-Length bytes follow it. For
    // example, with "\r\n\r\n" at offset 100 and a length of 7, it needs 111 bytes. It returns
    // false when the peer closes, when recv fails, after 5 s with no data, or when the headers
    // have no "Content-Length: " in exactly that case and spacing.
    static bool ReadRequest(int client, std::string& body) {
        std::string request;
        std::size_t headerEnd = std::string::npos;
        std::size_t length = 0;
        pollfd in{client, POLLIN, 0};
        while (::poll(&in, 1, 5000) == 1) {
            char buffer[4096];
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            request.append(buffer, static_cast<std::size_t>(got));
            if (headerEnd == std::string::npos) {
                headerEnd = request.find("\r\n\r\n");
                if (headerEnd == std::string::npos) continue;
                const std::size_t field = request.find("Content-Length: ");
                if (field == std::string::npos || field > headerEnd) return false;
                length = std::strtoul(request.c_str() + field + 16, nullptr, 10);
            }
            if (request.size() >= headerEnd + 4 + length) {
                body = request.substr(headerEnd + 4, length);
                return true;
            }
        }
        return false;
    }

    // listener_ is used by the serving thread as well. mutex_ guards bodies_ between that thread
    // and bodies(), and it is mutable so that const bodies() can lock it.
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> bodies_;
};
