/*
 * Runs the web view's HTTP or HTTPS server. `Start` first checks the access files and the TLS
 * settings, then builds the server, gives it a bounded thread pool, timeouts and routes, binds,
 * starts the live feed and runs the listener on its own thread. Every request passes the
 * pre-routing gate (method, header size, login) before it reaches the pages, stream or asset
 * handlers. `Stop` raises the shared `stopping` flag so that open stream providers finish, then
 * stops the feed and the server and joins the listener. The atomic `streams` counter caps how many
 * live streams exist at once.
 */
#include "web/web_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "web/event_stream.h"
#include "web/live_feed.h"
#include "web/pages_api.h"
#include "web/pages_query.h"
#include "web/web_assets.h"

namespace {

// Until the listener thread has begun to accept, within a bound: it runs at once unless the
// machine is very busy.
void WaitUntilListening(const httplib::Server& server) {
    // If the listener is still not running after five seconds, the wait simply ends and the caller
    // carries on.
    constexpr auto kPatience = std::chrono::seconds(5);
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!server.is_running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A thread pool whose queue is bounded: when it is full the server stops accepting until a thread
// is free, and further connections wait in the system's backlog instead of in memory.
class BoundedPool final : public httplib::TaskQueue {
  public:
    // The workers start at construction and block in Work until a task arrives or shutdown begins.
    BoundedPool(int threads, int queued) : limit_(static_cast<std::size_t>(queued)) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    }
    // Runs on the accepting thread, so a full queue holds back further accepts. Each timed wait
    // re-checks the size and stopping_, and once stopping_ is set the task is queued even when the
    // queue is full.
    void enqueue(std::function<void()> task) override {
        std::unique_lock lock(mutex_);
        // Bounded: the threads free themselves within their own time limits.
        while (queue_.size() >= limit_ && !stopping_)
            space_.wait_for(lock, std::chrono::milliseconds(100));
        queue_.push_back(std::move(task));
        ready_.notify_one();
    }
    // stopping_ is set under the mutex so that a worker waiting in Work sees it. Both condition
    // variables are woken so that idle workers and any blocked enqueue all leave their waits, and
    // join returns only after the queue has drained.
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        space_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

  private:
    // A task is taken under the lock but run outside it, so a long stream response does not block
    // the other workers or enqueue.
    void Work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // Reached only when stopping_ is set and nothing is left, so tasks queued before
                // shutdown still run.
                if (queue_.empty()) return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            // Taking one task frees one slot, so one blocked enqueue is woken.
            space_.notify_one();
            task();
        }
    }

    std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable space_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

constexpr const char* kJson = "application/json";
// At most 100 headers, and at most 16384 bytes of names and values together; checked in the
// pre-routing handler.
constexpr std::size_t kMaxHeaders = 100;
constexpr std::size_t kMaxHeaderBytes = 16384;
// Scripts, styles and requests from this server alone, and no framing by any other page.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'";

// The names /api/pages accepts. The stream list below leaves out since, until, limit and cursor,
// because a stream starts from now or from Last-Event-ID.
const std::vector<std::string_view> kPagesParameters = {"ric",   "alias",    "match",     "since",
                                                        "until", "protocol", "frequency", "station",
                                                        "limit", "cursor",   "token"};
const std::vector<std::string_view> kStreamParameters = {
    "ric", "alias", "match", "protocol", "frequency", "station", "token"};

// Returns empty for text over 1024 characters, for a length that is not a multiple of 4, or when
// decoding fails. Admit then finds no colon and refuses. For example, 12 characters ending in "=="
// give a 9-byte buffer, EVP_DecodeBlock returns 9, and the loop trims that to 7.
std::string Base64Decode(std::string_view text) {
    if (text.size() > 1024 || text.size() % 4 != 0) return {};
    std::string out(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) return {};
    std::size_t size = static_cast<std::size_t>(length);
    // EVP_DecodeBlock counts the padding's bytes too.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;
    out.resize(size);
    return out;
}

QueryParameters Parameters(const httplib::Request& request) {
    return QueryParameters(request.params.begin(), request.params.end());
}

// Callers pass a sentence and add its final period; the body is always the JSON that ErrorJson
// builds.
void SendError(httplib::Response& response, int status, const std::string& sentence) {
    response.status = status;
    response.set_content(ErrorJson(sentence), kJson);
}

}  // namespace

bool IsLoopback(const std::string& address) {
    if (address == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Splits at the last colon, so "[::1]:8080" gives "[::1]", which is then unbracketed to "::1", and
// port 8080. Text with no colon is taken as a port alone, and the address keeps its current
// setting. The settings change only on success, and port 0 is accepted, which Start binds to any
// free port.
std::optional<std::string> ParseServeAddress(const std::string& text, WebServerSettings& settings) {
    std::string address = settings.address;
    std::string port = text;
    const auto colon = text.rfind(':');
    if (colon != std::string::npos) {
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
        // The size must be over 2, so "[]" is not stripped down to an empty address.
        if (address.size() > 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
    }
    int number = 0;
    // The end check rejects trailing text such as "80x". from_chars also refuses a leading '+' or
    // a space.
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || number < 0 ||
        number > 65535 || address.empty())
        return "--serve takes [ADDRESS:]PORT, such as 8080 or 0.0.0.0:8080: " + text;
    settings.address = address;
    settings.port = number;
    return std::nullopt;
}

// settings is declared before feed, so it is initialised first; feed can therefore read settings
// rather than the moved-from argument.
struct WebServer::Impl {
    explicit Impl(WebServerSettings given)
        : settings(std::move(given)), feed(settings.archivePath, settings.pollEvery) {}

    Viewer Admit(const httplib::Request& request);
    void Routes();
    void Pages(const httplib::Request& request, httplib::Response& response, Viewer viewer);
    void Stream(const httplib::Request& request, httplib::Response& response, Viewer viewer);

    WebServerSettings settings;
    WebAccess access;
    LiveFeed feed;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    // Both atomics are read by stream providers running on pool threads.
    std::atomic<int> streams{0};
    std::atomic<bool> stopping{false};
};

// A Basic header sets the user and password, while a token from the query string is still passed
// along. A Bearer header replaces that token, and any other scheme is refused. The pair is split
// at the first colon, so the password may contain colons, but an empty user or a pair with no
// colon is refused.
Viewer WebServer::Impl::Admit(const httplib::Request& request) {
    std::string user;
    std::string password;
    std::string token = request.get_param_value("token");
    const std::string authorization = request.get_header_value("Authorization");
    if (authorization.rfind("Basic ", 0) == 0) {
        const std::string pair = Base64Decode(std::string_view(authorization).substr(6));
        const auto colon = pair.find(':');
        if (colon == std::string::npos || colon == 0) return Viewer::kRefused;
        user = pair.substr(0, colon);
        password = pair.substr(colon + 1);
    } else if (authorization.rfind("Bearer ", 0) == 0) {
        token = authorization.substr(7);
    } else if (!authorization.empty()) {
        return Viewer::kRefused;
    }
    return access.Admit(user, password, token);
}

// A query that cannot be parsed gives 400; a failure to answer from the archive gives 503.
void WebServer::Impl::Pages(const httplib::Request& request, httplib::Response& response,
                            Viewer viewer) {
    std::string problem;
    const auto query =
        ParsePagesQuery(Parameters(request), kPagesParameters, settings.aliases, problem);
    if (!query) return SendError(response, 400, problem + ".");
    const auto answer =
        AnswerPages(settings.archivePath, *query, access, viewer, settings.aliases, problem);
    if (!answer) return SendError(response, 503, problem + ".");
    response.set_content(*answer, kJson);
}

// The pre-routing handler can only report Handled or Unhandled, so it cannot hand the viewer on.
// Each handler therefore calls Admit again, and every admitted request is checked twice.
void WebServer::Impl::Routes() {
    server->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            // HEAD passes along with GET; every other method gets 405 before any login is checked.
            if (request.method != "GET" && request.method != "HEAD") {
                SendError(response, 405, "only GET is answered here.");
                return httplib::Server::HandlerResponse::Handled;
            }
            // The library bounds each header line; the whole of them is bounded here.
            std::size_t headerBytes = 0;
            for (const auto& [name, value] : request.headers)
                headerBytes += name.size() + value.size();
            if (request.headers.size() > kMaxHeaders || headerBytes > kMaxHeaderBytes) {
                SendError(response, 431, "the request's headers are too many or too long.");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (Admit(request) == Viewer::kRefused) {
                // The login challenge is sent only when a users file is set, so a token-only
                // server does not prompt a browser for a password it could not accept.
                if (access.settings().usersPath)
                    response.set_header("WWW-Authenticate",
                                        "Basic realm=\"Pelorand\", charset=\"UTF-8\"");
                SendError(response, 401,
                          "a login or a token is needed, and the one given is wrong or missing.");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    server->Get("/api/pages", [this](const httplib::Request& request, httplib::Response& response) {
        Pages(request, response, Admit(request));
    });
    server->Get("/api/stream",
                [this](const httplib::Request& request, httplib::Response& response) {
                    Stream(request, response, Admit(request));
                });
    // Registered after the two API routes, so those are matched first; any other path is looked up
    // among the built-in files.
    server->Get(".*", [](const httplib::Request& request, httplib::Response& response) {
        const WebAsset* asset = FindWebAsset(request.path);
        if (asset == nullptr) return SendError(response, 404, "there is nothing at this path.");
        response.set_content(std::string(asset->body), std::string(asset->contentType).c_str());
    });
    // Keeps the JSON SendError already wrote, and fills in a body only for error statuses that
    // arrive with none.
    server->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            response.set_content(ErrorJson("the request was refused (HTTP " +
                                           std::to_string(response.status) + ")."),
                                 kJson);
    });
    server->set_default_headers({{"Content-Security-Policy", kPolicy},
                                 {"X-Frame-Options", "DENY"},
                                 {"X-Content-Type-Options", "nosniff"},
                                 {"Referrer-Policy", "no-referrer"},
                                 {"Cache-Control", "no-store"}});
}

void WebServer::Impl::Stream(const httplib::Request& request, httplib::Response& response,
                             Viewer viewer) {
    std::string problem;
    auto query = ParsePagesQuery(Parameters(request), kStreamParameters, settings.aliases, problem);
    if (!query) return SendError(response, 400, problem + ".");
    // Must be a non-negative integer with nothing after it: "12" is accepted, while "-1" and "12a"
    // get 400.
    std::optional<std::int64_t> lastEventId;
    if (request.has_header("Last-Event-ID")) {
        const std::string text = request.get_header_value("Last-Event-ID");
        std::int64_t id = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
        if (error != std::errc() || end != text.data() + text.size() || id < 0)
            return SendError(response, 400, "Last-Event-ID is the id of an earlier event.");
        lastEventId = id;
    }
    // The increment comes before the check, so two racing requests cannot both take the last
    // place. With maxStreams 80 and 80 open, fetch_add returns 80, and the request undoes its
    // increment and is refused.
    if (streams.fetch_add(1) >= settings.maxStreams) {
        streams.fetch_sub(1);
        return SendError(response, 503, "too many live viewers at once; try again later.");
    }
    // Counted down when the response, which owns the stream, is gone.
    std::shared_ptr<EventStream> stream(
        new EventStream(feed, access, settings.aliases, viewer, std::move(*query),
                        settings.archivePath, lastEventId, settings.heartbeat),
        [this](EventStream* ended) {
            delete ended;
            streams.fetch_sub(1);
        });
    // Asks a buffering reverse proxy such as nginx to pass events on at once.
    response.set_header("X-Accel-Buffering", "no");
    response.set_chunked_content_provider(
        "text/event-stream", [this, stream](std::size_t, httplib::DataSink& sink) {
            std::string chunk;
            const bool more = !stopping && stream->Next(chunk, std::chrono::milliseconds(250));
            if (!chunk.empty() && !sink.write(chunk.data(), chunk.size())) return false;
            if (!more) sink.done();
            return true;
        });
}

WebServer::WebServer(WebServerSettings settings)
    : impl_(std::make_unique<Impl>(std::move(settings))) {}

// Stop joins the listener and the pool, so no thread outlives this object's Impl.
WebServer::~WebServer() {
    Stop();
}

std::optional<std::string> WebServer::Start() {
    Impl& impl = *impl_;
    // The checks run in this order: the access files must load, a non-loopback address needs a
    // login or token, and a certificate and key are given together. All of them come before any
    // socket is opened.
    if (auto failure = impl.access.Load(impl.settings.access)) return failure;
    if (!IsLoopback(impl.settings.address) && !impl.access.guarded()) {
        return "will not serve on " + impl.settings.address +
               " without a login or a token: add a user with pelorand-cli --serve-users FILE "
               "--add-web-user NAME, or give --serve-token-file FILE";
    }
    if (impl.settings.certPath.has_value() != impl.settings.keyPath.has_value())
        return "--serve-cert and --serve-key go together";
    if (impl.settings.certPath) {
        auto secure = std::make_unique<httplib::SSLServer>(impl.settings.certPath->c_str(),
                                                           impl.settings.keyPath->c_str());
        if (!secure->is_valid())
            return "cannot use the certificate " + *impl.settings.certPath + " with the key " +
                   *impl.settings.keyPath;
        impl.server = std::move(secure);
    } else {
        impl.server = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *impl.server;
    const int threads = impl.settings.threads;
    const int queued = impl.settings.queued;
    server.new_task_queue = [threads, queued] { return new BoundedPool(threads, queued); };
    const auto io = impl.settings.ioTimeout;
    server.set_read_timeout(io);
    server.set_write_timeout(io);
    // Idle connections are dropped after 2 seconds and after 20 requests, so keep-alive does not
    // hold pool threads for long.
    server.set_keep_alive_timeout(2);
    server.set_keep_alive_max_count(20);
    server.set_payload_max_length(0);
    impl.Routes();
    // bind_to_any_port returns the chosen port or -1; bind_to_port returns a bool, which is mapped
    // to the same convention.
    const int port =
        impl.settings.port == 0
            ? server.bind_to_any_port(impl.settings.address)
            : (server.bind_to_port(impl.settings.address, impl.settings.port) ? impl.settings.port
                                                                              : -1);
    if (port < 0) {
        return "cannot listen on " + impl.settings.address + " port " +
               std::to_string(impl.settings.port) + " (in use, or not an address of this host)";
    }
    // Storing the bound port lets port() report it when 0 was asked for.
    impl.settings.port = port;
    // The feed starts only after the bind succeeds, so a failed Start leaves no feed running.
    impl.feed.Start();
    // The thread holds a reference to the server that impl owns; Stop joins the thread before that
    // server can be destroyed.
    impl.listener = std::thread([&server] { server.listen_after_bind(); });
    // A stop asked for before the listener runs would be lost, and its join would wait for ever.
    WaitUntilListening(server);
    return std::nullopt;
}

// The flag comes first, so stream providers stop asking for more events. The wait only happens
// when a listener was started, because a failed bind leaves none, and impl.server is null when
// Start returned before creating it.
void WebServer::Stop() {
    Impl& impl = *impl_;
    impl.stopping = true;
    impl.feed.Stop();
    if (impl.server) {
        if (impl.listener.joinable()) WaitUntilListening(*impl.server);
        impl.server->stop();
    }
    if (impl.listener.joinable()) impl.listener.join();
}

// Before Start this is the configured port; after a successful Start, it is the port actually
// bound.
int WebServer::port() const {
    return impl_->settings.port;
}

std::size_t WebServer::streams() const {
    return static_cast<std::size_t>(impl_->streams.load());
}
