// The web view's goals, measured on a real `pelorand-cli --serve` process: live latency with 50
// event-stream clients at 1,000 pages/s (written by the real archive writer, so its commit interval
// is included), the server's memory with them, and regex searches over a 1,000,000-page archive.
// Prints tables; run by hand: web_bench [--pages N] (default 1000000).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outputs/page_archive.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval patience{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class Server {
  public:
    Server(const std::filesystem::path& archive, int port) : port_(port) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string serve = "127.0.0.1:" + std::to_string(port);
            ::execl(PELORAND_CLI, PELORAND_CLI, "--no-log", "--archive", archive.c_str(), "--serve",
                    serve.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            const int fd = Connect(port);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        std::fprintf(stderr, "the server did not start\n");
        std::exit(1);
    }
    ~Server() {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(50ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // VmRSS or VmHWM in MB.
    double Memory(const char* field) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
        }
        return 0.0;
    }
    int port() const { return port_; }

  private:
    int port_;
    pid_t pid_ = -1;
};

PageRecord Page(std::int32_t ric, const std::string& text) {
    PageRecord page;
    page.received = std::chrono::system_clock::now();
    page.bitRate = 1200;
    page.ric = ric;
    page.function = 3;
    page.type = "Alphanummeric";
    page.text = text;
    page.source = "bench";
    return page;
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

void LiveLatency(const std::filesystem::path& dir) {
    constexpr int kClients = 50;
    constexpr int kRate = 1000;
    constexpr int kSeconds = 10;
    const auto archivePath = dir / "live.db";
    PageArchive archive(
        [](const std::string& reason) { std::fprintf(stderr, "%s\n", reason.c_str()); });
    if (auto failure = archive.Open(archivePath.string())) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return;
    }
    Server server(archivePath, FreePort());
    const double idle = server.Memory("VmRSS");
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<double> latencies;
    std::vector<std::size_t> counts(kClients, 0);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            const int fd = Connect(server.port());
            if (fd < 0) {
                std::fprintf(stderr, "client %d could not connect\n", c);
                return;
            }
            const std::string request = "GET /api/stream HTTP/1.1\r\nHost: bench\r\n\r\n";
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            std::string buffer;
            std::vector<double> mine;
            char block[65536];
            while (!stop) {
                const ssize_t n = ::recv(fd, block, sizeof block, 0);
                if (n == 0) break;
                if (n < 0) continue;
                buffer.append(block, static_cast<std::size_t>(n));
                const std::int64_t now = NowUs();
                std::size_t at = 0;
                std::size_t done = 0;
                while ((at = buffer.find("\"text\":\"ts=", at)) != std::string::npos) {
                    const std::size_t end = buffer.find('"', at + 11);
                    if (end == std::string::npos) break;
                    mine.push_back(static_cast<double>(now - std::atoll(buffer.c_str() + at + 11)) /
                                   1000.0);
                    at = done = end;
                }
                // What follows the last whole record may hold the start of the next one.
                buffer.erase(
                    0, std::max(done, buffer.size() > 64 && done == 0 ? buffer.size() - 64 : done));
            }
            ::close(fd);
            if (mine.empty())
                std::fprintf(stderr, "client %d got nothing: %.80s\n", c, buffer.c_str());
            std::lock_guard lock(mutex);
            counts[static_cast<std::size_t>(c)] = mine.size();
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    std::this_thread::sleep_for(1500ms);
    const double connected = server.Memory("VmRSS");
    const auto start = Clock::now();
    int sent = 0;
    for (; sent < kRate * kSeconds; ++sent) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(1000000 / kRate) * sent);
        archive.Accept(Page(1000 + sent % 500, "ts=" + std::to_string(NowUs())));
    }
    const double during = server.Memory("VmRSS");
    std::this_thread::sleep_for(2s);
    stop = true;
    for (std::thread& client : clients) client.join();
    const double peak = server.Memory("VmHWM");
    archive.Close();
    std::printf("\nLive stream: %d clients, %d pages/s for %d s (archive commits every 250 ms)\n",
                kClients, kRate, kSeconds);
    std::printf(
        "| pages sent | received per client (min-max) | p50 ms | p99 ms | max ms | goal p99 |\n");
    std::printf("|---|---|---|---|---|---|\n");
    std::printf("| %d | %zu-%zu | %.0f | %.0f | %.0f | <= 500 ms |\n", sent,
                *std::min_element(counts.begin(), counts.end()),
                *std::max_element(counts.begin(), counts.end()), Percentile(latencies, 0.5),
                Percentile(latencies, 0.99), Percentile(latencies, 1.0));
    std::printf("\nMemory of pelorand-cli --serve (MB)\n");
    std::printf("| idle | 50 clients connected | during 1,000 pages/s | peak (VmHWM) | goal |\n");
    std::printf("|---|---|---|---|---|\n");
    std::printf("| %.1f | %.1f | %.1f | %.1f | <= 50 MB |\n", idle, connected, during, peak);
}

double TimedGet(int port, const std::string& path, std::string& answer) {
    const auto start = Clock::now();
    const int fd = Connect(port);
    timeval patience{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    answer.clear();
    char block[65536];
    ssize_t n = 0;
    while ((n = ::recv(fd, block, sizeof block, 0)) > 0)
        answer.append(block, static_cast<std::size_t>(n));
    ::close(fd);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Search(const std::filesystem::path& dir, int pages) {
    const auto archivePath = dir / "search.db";
    ArchiveSettings settings;
    settings.batchPages = 50000;
    settings.maxPending = static_cast<std::size_t>(pages) + 1;
    const auto built = Clock::now();
    {
        PageArchive archive([](const std::string&) {}, settings);
        archive.Open(archivePath.string());
        const char* words[] = {"Unit", "respond",  "to",      "fire",      "alarm",
                               "at",   "Main",     "Street",  "ambulance", "needed",
                               "call", "dispatch", "medical", "station"};
        archive.Accept(Page(4242, "UNIQUE needle in the oldest page"));
        for (int i = 1; i < pages; ++i) {
            std::string text = std::to_string(i % 97) + " ";
            for (int w = 0; w < 8; ++w) text += std::string(words[(i * 7 + w * 13) % 14]) + ' ';
            if (i % 1000 == 0) text += "GAS LEAK ";
            archive.Accept(Page(1000 + i % 5000, text));
        }
        archive.Close();
    }
    const double buildSeconds = std::chrono::duration<double>(Clock::now() - built).count();
    Server server(archivePath, FreePort());
    struct Query {
        const char* what;
        std::string path;
    };
    const std::vector<Query> queries = {
        {"newest 50, no filter", "/api/pages"},
        {"ric (indexed)", "/api/pages?ric=1234"},
        {"match=fire (common)", "/api/pages?match=fire"},
        {"match=gas.?leak (1 in 1,000)", "/api/pages?match=gas.%3Fleak"},
        {"match=(a|aa)*c (backtracking killer)", "/api/pages?match=(a%7Caa)*c"},
        {"match=UNIQUE (oldest page: scan cap, then cursor)", "/api/pages?match=UNIQUE"},
    };
    std::printf(
        "\nSearch over a %d-page archive (built in %.0f s); first page of results, 50 a page\n",
        pages, buildSeconds);
    std::printf("| query | median ms | max ms | pages in answer | next cursor | goal |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Query& query : queries) {
        std::vector<double> times;
        std::string answer;
        for (int round = 0; round < 5; ++round)
            times.push_back(TimedGet(server.port(), query.path, answer));
        std::size_t found = 0;
        for (std::size_t at = 0; (at = answer.find("\"id\":", at)) != std::string::npos; ++at)
            ++found;
        const bool next = answer.find("\"next\":null") == std::string::npos;
        std::printf("| %s | %.0f | %.0f | %zu | %s | <= 200 ms |\n", query.what,
                    Percentile(times, 0.5), Percentile(times, 1.0), found, next ? "yes" : "no");
    }
}

}  // namespace

int main(int argc, char** argv) {
    int pages = 1000000;
    if (argc == 3 && std::string(argv[1]) == "--pages") pages = std::atoi(argv[2]);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pelorand-web-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const std::filesystem::path dir = pattern;
    LiveLatency(dir);
    Search(dir, pages);
    std::filesystem::remove_all(dir);
    return 0;
}
