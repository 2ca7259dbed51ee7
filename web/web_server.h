// pelorand-cli --serve: the web view's HTTP server. Its own threads (a bounded pool) answer the
// page's files, GET /api/pages from the archive and the live stream at /api/stream; nothing here
// touches the decoder, which only writes the archive the server reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/alias_book.h"
#include "web/web_access.h"

struct WebServerSettings {
    std::string address = "127.0.0.1";
    int port = 8080;
    std::string archivePath;
    WebAccessSettings access;
    // TLS with this certificate and key (PEM files), both or neither.
    std::optional<std::string> certPath;
    std::optional<std::string> keyPath;
    AliasBook aliases;
    // Threads answering connections; connections past them wait in a queue of this length, and
    // past that in the system's backlog.
    int threads = 96;
    int queued = 64;
    // Live streams at once; more are refused, so that the other requests keep threads.
    int maxStreams = 80;
    // A request's headers must arrive within this; the answer is written within it too.
    std::chrono::seconds ioTimeout{5};
    std::chrono::milliseconds pollEvery{50};
    // A live stream sends a comment this often, so that a vanished viewer is noticed.
    std::chrono::seconds heartbeat{15};
};

// Whether `address` is a loopback address (127.0.0.0/8, ::1, localhost).
bool IsLoopback(const std::string& address);

// "[ADDR:]PORT" into the settings; the reason when it is neither.
std::optional<std::string> ParseServeAddress(const std::string& text, WebServerSettings& settings);

class WebServer {
  public:
    explicit WebServer(WebServerSettings settings);
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;
    ~WebServer();

    // Loads the access files, refuses a server open to the network without a login or token,
    // binds and starts answering. The reason when it cannot, as one sentence.
    std::optional<std::string> Start();
    // Ends the streams and the server; returns once its threads have.
    void Stop();
    // The port bound (useful with port 0).
    int port() const;
    std::size_t streams() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
