// The web server over real sockets on 127.0.0.1: the API's answers from an archive written by the
// real writer, its refusals, hostile requests, access, and the live stream's catch-up.
#include "web/web_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/eventually.h"
#include "tests/support/temp_dir.h"
#include "tests/web/web_archive.h"
#include "web/live_feed.h"
#include "web/web_access.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

WebServerSettings Settings(const std::filesystem::path& archive) {
    WebServerSettings settings;
    settings.port = 0;
    settings.archivePath = archive.string();
    settings.pollEvery = 20ms;
    settings.ioTimeout = 2s;
    return settings;
}

class Served {
  public:
    explicit Served(WebServerSettings settings) : server_(std::move(settings)) {
        failure_ = server_.Start();
    }
    const std::optional<std::string>& failure() const { return failure_; }
    int port() const { return server_.port(); }
    WebServer& server() { return server_; }
    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", server_.port());
        // A wrong password costs a slow hash, one at a time: long under the sanitizers.
        client.set_read_timeout(60, 0);
        client.set_connection_timeout(5, 0);
        return client;
    }
    json Pages(const std::string& query) const {
        auto client = Client();
        const auto result = client.Get(("/api/pages?" + query).c_str());
        if (!result || result->status != 200) {
            ADD_FAILURE() << query << ": " << (result ? result->body : "no answer");
            return json::object();
        }
        return json::parse(result->body);
    }

  private:
    WebServer server_;
    std::optional<std::string> failure_;
};

// One raw request, the answer as sent (up to 64 KB, within a bounded wait).
std::string Raw(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval patience{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n =
                ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        char buffer[4096];
        ssize_t n = 0;
        while (answer.size() < 65536 && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

std::vector<TestPage> Numbered(int count, int firstRic = 1000) {
    std::vector<TestPage> pages;
    for (int i = 0; i < count; ++i) {
        TestPage page;
        page.ric = firstRic + i;
        page.text = "page " + std::to_string(i);
        page.ms = 1781563805000 + i * 1000;
        pages.push_back(page);
    }
    return pages;
}

class WebServerTest : public ::testing::Test {
  protected:
    TempDir dir_;
    std::filesystem::path archive_ = dir_ / "pages.db";
};

TEST_F(WebServerTest, PagesComeNewestFirstAndTheCursorWalksThemAll) {
    Append(archive_, Numbered(120));
    Served served(Settings(archive_));
    ASSERT_FALSE(served.failure()) << *served.failure();
    std::vector<std::int64_t> ids;
    std::string cursor;
    for (int round = 0; round < 10; ++round) {
        const json answer = served.Pages("limit=50" + (cursor.empty() ? "" : "&cursor=" + cursor));
        for (const json& page : answer["pages"]) ids.push_back(page["id"].get<std::int64_t>());
        if (answer["next"].is_null()) break;
        cursor = answer["next"].get<std::string>();
    }
    ASSERT_EQ(ids.size(), 120u);
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], 120 - static_cast<int>(i));
    const json first = served.Pages("limit=1")["pages"][0];
    EXPECT_EQ(first["ric"], 1119);
    EXPECT_EQ(first["text"], "page 119");
    EXPECT_EQ(first["source"], "north.wav");
    EXPECT_EQ(first["uncorrectable"], false);
}

TEST_F(WebServerTest, EachFilterFindsItsPages) {
    std::vector<TestPage> pages = {
        {100, "Fire at the mill", 1781563805000, false, Protocol::kPocsag, 0, "north"},
        {100, "Fire drill", 1781563806000, true, Protocol::kPocsag, 466075000, "north"},
        {200, "Call the office", 1781563807000, false, Protocol::kFlex, 929612500, "south"},
        {300, "fire out", 1781650205000, false, Protocol::kPocsag, 466075000, "south"},
    };
    Append(archive_, pages);
    WebServerSettings settings = Settings(archive_);
    settings.aliases.Set(100, {"Mill crew", "", "", false});
    settings.aliases.Set(300, {"Mill office", "", "", false});
    Served served(settings);
    ASSERT_FALSE(served.failure()) << *served.failure();
    struct Case {
        std::string query;
        std::vector<std::string> texts;  // newest first
    };
    const std::vector<Case> cases = {
        {"ric=100", {"Fire drill", "Fire at the mill"}},
        {"ric=200,300", {"fire out", "Call the office"}},
        {"alias=mill", {"fire out", "Fire drill", "Fire at the mill"}},
        {"alias=crew&ric=100,300", {"Fire drill", "Fire at the mill"}},
        {"alias=nobody", {}},
        {"match=%5Efire", {"fire out", "Fire drill", "Fire at the mill"}},
        {"match=office%7Cmill", {"Call the office", "Fire at the mill"}},
        {"protocol=flex", {"Call the office"}},
        {"protocol=pocsag&ric=200", {}},
        {"frequency=466.075M", {"fire out", "Fire drill"}},
        {"frequency=466075000&station=north", {"Fire drill"}},
        {"station=south", {"fire out", "Call the office"}},
        {"since=2026-06-16", {"fire out"}},
        {"until=1781563806000", {"Fire drill", "Fire at the mill"}},
        {"since=1781563806000&until=1781563807000", {"Call the office", "Fire drill"}},
        {"limit=1&match=fire", {"fire out"}},
    };
    for (const Case& test : cases) {
        std::vector<std::string> texts;
        const json answer = served.Pages(test.query);
        for (const json& page : answer["pages"]) texts.push_back(page["text"].get<std::string>());
        EXPECT_EQ(texts, test.texts) << test.query << answer.dump();
    }
    const json drill = served.Pages("match=drill")["pages"][0];
    EXPECT_EQ(drill["uncorrectable"], true);
    EXPECT_EQ(drill["alias"], "Mill crew");
    EXPECT_EQ(drill["frequency"], 466075000);
    EXPECT_EQ(served.Pages("protocol=flex")["pages"][0]["mode"], "FLEX 1600/2");
}

TEST_F(WebServerTest, BadParametersAreRefusedWithOneSentence) {
    Append(archive_, Numbered(3));
    Served served(Settings(archive_));
    ASSERT_FALSE(served.failure()) << *served.failure();
    auto client = served.Client();
    for (const char* query : {"limit=0", "ric=x", "since=tomorrow", "match=(", "protocol=x",
                              "cursor=-1", "what=ever", "ric=1&ric=2", "frequency=0"}) {
        const auto result = client.Get((std::string("/api/pages?") + query).c_str());
        ASSERT_TRUE(result) << query;
        EXPECT_EQ(result->status, 400) << query;
        const json answer = json::parse(result->body);
        const std::string error = answer["error"].get<std::string>();
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.back(), '.') << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST_F(WebServerTest, AMissingArchiveIsSaidNotCrashedOn) {
    Served served(Settings(dir_ / "none.db"));
    ASSERT_FALSE(served.failure()) << *served.failure();
    auto client = served.Client();
    const auto result = client.Get("/api/pages");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 503);
    EXPECT_NE(json::parse(result->body)["error"].get<std::string>().find("cannot be read"),
              std::string::npos);
}

TEST_F(WebServerTest, TheFilesAndTheHeadersThatGuardThem) {
    Append(archive_, Numbered(1));
    Served served(Settings(archive_));
    ASSERT_FALSE(served.failure()) << *served.failure();
    auto client = served.Client();
    struct Case {
        std::string path;
        int status;
        std::string type;
    };
    for (const Case& test : std::vector<Case>{{"/", 200, "text/html; charset=utf-8"},
                                              {"/app.js", 200, "text/javascript; charset=utf-8"},
                                              {"/app.css", 200, "text/css; charset=utf-8"},
                                              {"/api/pages", 200, "application/json"},
                                              {"/nothing", 404, "application/json"}}) {
        const auto result = client.Get(test.path.c_str());
        ASSERT_TRUE(result) << test.path;
        EXPECT_EQ(result->status, test.status) << test.path;
        EXPECT_EQ(result->get_header_value("Content-Type"), test.type) << test.path;
        EXPECT_EQ(result->get_header_value("X-Frame-Options"), "DENY");
        EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff");
        const std::string policy = result->get_header_value("Content-Security-Policy");
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
        EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);
    }
    const auto page = client.Get("/");
    EXPECT_NE(page->body.find("<script src=\"/app.js\""), std::string::npos);
    // No inline script at all, so that the policy needs no exception for one.
    EXPECT_EQ(page->body.find("<script>"), std::string::npos);
}

TEST_F(WebServerTest, HostileRequestsAreRefusedAndTheServerStaysUp) {
    TestPage huge;
    huge.text = std::string(100000, 'a');
    Append(archive_, {huge});
    Served served(Settings(archive_));
    ASSERT_FALSE(served.failure()) << *served.failure();
    const int port = served.port();
    const std::vector<std::string> traversals = {
        "GET /../../../../etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET /app.js/../../../etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET /..%2f..%2fetc%2fpasswd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET //etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
    };
    for (const std::string& request : traversals) {
        const std::string answer = Raw(port, request);
        EXPECT_EQ(answer.find("root:"), std::string::npos) << request;
        EXPECT_TRUE(answer.rfind("HTTP/1.1 404", 0) == 0 || answer.rfind("HTTP/1.1 400", 0) == 0)
            << request << answer.substr(0, 80);
    }
    const std::string longQuery = "GET /api/pages?match=" + std::string(100000, 'a') +
                                  " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const std::string manyHeaders = [] {
        std::string request = "GET / HTTP/1.1\r\nHost: x\r\n";
        for (int i = 0; i < 2000; ++i) request += "X-Junk-" + std::to_string(i) + ": y\r\n";
        return request + "Connection: close\r\n\r\n";
    }();
    const std::string body =
        "POST /api/pages HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n"
        "Connection: close\r\n\r\n" +
        std::string(100000, 'b');
    for (const std::string& request :
         {longQuery, manyHeaders, body, std::string("\x16\x03\x01garbage\r\n\r\n"),
          std::string("GET\r\n\r\n"), std::string("GET / HTTP/9.9\r\n\r\n")}) {
        const std::string answer = Raw(port, request);
        // Refused with a 4xx or the connection closed; never a 200 or a crash.
        EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 4", 0) == 0)
            << request.substr(0, 40) << " -> " << answer.substr(0, 80);
    }
    // Patterns that take exponential time by backtracking answer at once here.
    auto client = served.Client();
    for (const char* pattern : {"(a*)*b", "(a%7Caa)*c", "(a%2B)%2B%24x", "(.*a){20}"}) {
        const auto result = client.Get((std::string("/api/pages?match=") + pattern).c_str());
        ASSERT_TRUE(result) << pattern;
        EXPECT_TRUE(result->status == 200 || result->status == 400) << pattern;
    }
    const auto alive = client.Get("/api/pages?limit=1");
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->status, 200);
}

TEST_F(WebServerTest, ThousandsOfConnectionsDoNotTakeItDown) {
    Append(archive_, Numbered(5));
    WebServerSettings settings = Settings(archive_);
    settings.ioTimeout = 1s;
    Served served(settings);
    ASSERT_FALSE(served.failure()) << *served.failure();
    std::vector<int> sockets;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(served.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Idle connections, and half of them with half a request: each holds a thread for at most
    // the request time limit, and the rest wait in the queue or the backlog.
    for (int i = 0; i < 2000; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (i % 2 == 0) ::send(fd, "GET /api/pa", 11, MSG_NOSIGNAL);
        sockets.push_back(fd);
    }
    EXPECT_GT(sockets.size(), 500u);
    std::this_thread::sleep_for(200ms);
    for (const int fd : sockets) ::close(fd);
    // Once they are gone the server answers again, within the time limits it sets itself.
    EXPECT_TRUE(Eventually(
        [&] {
            auto client = served.Client();
            client.set_read_timeout(2, 0);
            const auto result = client.Get("/api/pages?limit=1");
            return result && result->status == 200;
        },
        60s));
}

TEST_F(WebServerTest, OpenToTheNetworkOnlyWithALoginOrToken) {
    Append(archive_, Numbered(1));
    WebServerSettings settings = Settings(archive_);
    settings.address = "0.0.0.0";
    {
        Served served(settings);
        ASSERT_TRUE(served.failure());
        EXPECT_EQ(*served.failure(),
                  "will not serve on 0.0.0.0 without a login or a token: add a user with "
                  "pelorand-cli --serve-users FILE --add-web-user NAME, or give "
                  "--serve-token-file FILE");
    }
    ASSERT_FALSE(WebAccess::AddUser((dir_ / "users").string(), "alice", "correct horse"));
    settings.access.usersPath = (dir_ / "users").string();
    Served served(settings);
    EXPECT_FALSE(served.failure()) << *served.failure();
}

TEST_F(WebServerTest, ALoginIsNeededAndAWrongOneRefused) {
    Append(archive_, Numbered(2));
    ASSERT_FALSE(WebAccess::AddUser((dir_ / "users").string(), "alice", "correct horse"));
    std::ofstream(dir_ / "token") << "0123456789abcdef0123\n";
    WebServerSettings settings = Settings(archive_);
    settings.access.usersPath = (dir_ / "users").string();
    settings.access.tokenPath = (dir_ / "token").string();
    Served served(settings);
    ASSERT_FALSE(served.failure()) << *served.failure();
    struct Case {
        std::string path;
        httplib::Headers headers;
        int status;
    };
    const std::vector<Case> cases = {
        {"/", {}, 401},
        {"/api/pages", {}, 401},
        {"/api/stream", {}, 401},
        {"/api/pages", {httplib::make_basic_authentication_header("alice", "wrong")}, 401},
        {"/api/pages", {httplib::make_basic_authentication_header("eve", "correct horse")}, 401},
        {"/api/pages", {{"Authorization", "Basic !!!!"}}, 401},
        {"/api/pages", {{"Authorization", "Digest x"}}, 401},
        {"/api/pages", {httplib::make_basic_authentication_header("alice", "correct horse")}, 200},
        {"/", {httplib::make_basic_authentication_header("alice", "correct horse")}, 200},
        {"/api/pages", {{"Authorization", "Bearer 0123456789abcdef0123"}}, 200},
        {"/api/pages", {{"Authorization", "Bearer 0123456789abcdef0000"}}, 401},
        {"/api/pages?token=0123456789abcdef0123", {}, 200},
        {"/api/pages?token=nope", {}, 401},
    };
    auto client = served.Client();
    for (const Case& test : cases) {
        const auto result = client.Get(test.path.c_str(), test.headers);
        ASSERT_TRUE(result) << test.path;
        EXPECT_EQ(result->status, test.status) << test.path;
        if (test.status == 401) {
            EXPECT_EQ(result->get_header_value("WWW-Authenticate"),
                      "Basic realm=\"Pelorand\", charset=\"UTF-8\"");
            EXPECT_EQ(result->body.find("page "), std::string::npos);
        }
    }
}

TEST_F(WebServerTest, AnonymousViewersDoNotSeeHiddenRicsOrTexts) {
    Append(archive_, {{555, "secret", 1781563805000}, {556, "open", 1781563806000}});
    ASSERT_FALSE(WebAccess::AddUser((dir_ / "users").string(), "alice", "correct horse"));
    WebServerSettings settings = Settings(archive_);
    settings.access = {(dir_ / "users").string(), std::nullopt, true, {555}, true};
    Served served(settings);
    ASSERT_FALSE(served.failure()) << *served.failure();
    const json anonymous = served.Pages("");
    ASSERT_EQ(anonymous["pages"].size(), 1u);
    EXPECT_EQ(anonymous["pages"][0]["ric"], 556);
    EXPECT_EQ(anonymous["pages"][0]["text"], "");
    EXPECT_EQ(served.Pages("match=open")["pages"].size(), 0u);
    auto client = served.Client();
    const auto known = client.Get(
        "/api/pages", {httplib::make_basic_authentication_header("alice", "correct horse")});
    ASSERT_TRUE(known);
    const json all = json::parse(known->body);
    ASSERT_EQ(all["pages"].size(), 2u);
    EXPECT_EQ(all["pages"][1]["text"], "secret");
}

// The events of one stream, read until `count` have come or the patience is over.
std::vector<std::pair<std::int64_t, json>> ReadEvents(int port, std::size_t count,
                                                      const httplib::Headers& headers,
                                                      const std::string& path = "/api/stream",
                                                      std::chrono::seconds patience = 15s) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(patience.count(), 0);
    std::vector<std::pair<std::int64_t, json>> events;
    std::string buffer;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    client.Get(path.c_str(), headers, [&](const char* data, std::size_t length) {
        buffer.append(data, length);
        for (auto end = buffer.find("\n\n"); end != std::string::npos; end = buffer.find("\n\n")) {
            const std::string block = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            const auto idAt = block.find("id: ");
            const auto dataAt = block.find("data: ");
            if (idAt == 0 && dataAt != std::string::npos)
                events.emplace_back(std::stoll(block.substr(4)),
                                    json::parse(block.substr(dataAt + 6)));
        }
        return events.size() < count && std::chrono::steady_clock::now() < deadline;
    });
    return events;
}

TEST_F(WebServerTest, TheStreamCatchesUpThenGoesLiveWithoutGapsOrRepeats) {
    Append(archive_, Numbered(10));
    Served served(Settings(archive_));
    ASSERT_FALSE(served.failure()) << *served.failure();
    std::vector<std::pair<std::int64_t, json>> events;
    std::thread reader([&] { events = ReadEvents(served.port(), 16, {{"Last-Event-ID", "4"}}); });
    // Live pages written while the reader catches up and after.
    for (int round = 0; round < 10; ++round) {
        Append(archive_, Numbered(1, 2000 + round));
        std::this_thread::sleep_for(30ms);
    }
    reader.join();
    ASSERT_EQ(events.size(), 16u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].first, static_cast<std::int64_t>(i) + 5);
        EXPECT_EQ(events[i].second["id"], events[i].first);
    }
    EXPECT_EQ(events.back().second["ric"], 2009);
}

TEST_F(WebServerTest, AStreamWithoutAnIdGetsOnlyNewPagesAndItsFilter) {
    Append(archive_, Numbered(3));
    Served served(Settings(archive_));
    ASSERT_FALSE(served.failure()) << *served.failure();
    std::vector<std::pair<std::int64_t, json>> events;
    std::thread reader([&] { events = ReadEvents(served.port(), 2, {}, "/api/stream?ric=3001"); });
    ASSERT_TRUE(Eventually([&] { return served.server().streams() == 1; }));
    for (int round = 0; round < 4; ++round) Append(archive_, Numbered(2, 3000));
    reader.join();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].first, 5);
    EXPECT_EQ(events[1].first, 7);
    for (const auto& [id, page] : events) EXPECT_EQ(page["ric"], 3001);
}

TEST_F(WebServerTest, LiveStreamsBeyondTheCapAreRefused) {
    Append(archive_, Numbered(1));
    WebServerSettings settings = Settings(archive_);
    settings.maxStreams = 2;
    // A viewer that has gone is noticed at the next write: a page or the heartbeat.
    settings.heartbeat = 1s;
    Served served(settings);
    ASSERT_FALSE(served.failure()) << *served.failure();
    std::atomic<bool> done{false};
    std::vector<std::thread> holders;
    for (int i = 0; i < 2; ++i) {
        holders.emplace_back([&] {
            httplib::Client client("127.0.0.1", served.port());
            client.set_read_timeout(20, 0);
            client.Get("/api/stream", [&](const char*, std::size_t) { return !done.load(); });
        });
    }
    ASSERT_TRUE(Eventually([&] { return served.server().streams() == 2; }));
    auto client = served.Client();
    const auto refused = client.Get("/api/stream");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    done = true;
    for (std::thread& holder : holders) holder.join();
    EXPECT_TRUE(Eventually([&] { return served.server().streams() == 0; }));
}

TEST_F(WebServerTest, ASlowViewerIsDroppedNotWaitedFor) {
    Append(archive_, Numbered(1));
    LiveFeed feed(archive_.string(), 10ms);
    feed.Start();
    std::int64_t head = 0;
    const auto slow = feed.Join(head);
    const auto quick = feed.Join(head);
    EXPECT_EQ(head, 1);
    std::size_t quickEvents = 0;
    const std::size_t total = LiveClient::kMaxQueued + 100;
    bool quickGone = false;
    std::thread reader([&] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (quickEvents < total && !quickGone && std::chrono::steady_clock::now() < deadline)
            quickEvents += quick->Take(100ms, quickGone).size();
    });
    Append(archive_, Numbered(static_cast<int>(total)));
    reader.join();
    EXPECT_EQ(quickEvents, total);
    EXPECT_FALSE(quickGone);
    bool gone = false;
    slow->Take(1s, gone);
    EXPECT_TRUE(gone);
    EXPECT_EQ(feed.clients(), 1u);
    feed.Stop();
}

}  // namespace
