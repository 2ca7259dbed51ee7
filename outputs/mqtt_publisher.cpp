#include "outputs/mqtt_publisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "decoder/page_json.h"
#include "outputs/mqtt_discovery.h"

namespace {

MqttPublisher& Self(void* object) {
    return *static_cast<MqttPublisher*>(object);
}

// CONNACK codes of a refused login: a wrong user name or password, or a user the broker denies.
constexpr int kBadCredentials = 4;
constexpr int kNotAuthorised = 5;

// The broker's answer in a sentence; a refused login never echoes the user or the password.
std::string RefusalText(int rc) {
    if (rc == kBadCredentials || rc == kNotAuthorised)
        return "the broker refused the user name or password";
    return mosquitto_connack_string(rc);
}

// How long a Stop waits for the broker to take the "offline" message.
constexpr std::chrono::milliseconds kOfflinePatience{2000};

}  // namespace

MqttPublisher::MqttPublisher(ErrorHandler onError, MqttSettings settings)
    : onError_(std::move(onError)), settings_(settings), retry_(settings.firstRetry) {
    mosquitto_lib_init();
}

MqttPublisher::~MqttPublisher() {
    Stop(std::chrono::milliseconds(0));
    mosquitto_lib_cleanup();
}

void MqttPublisher::Start(const MqttUrl& url, const MqttAccess& access) {
    if (thread_.joinable()) return;
    url_ = url;
    access_ = access;
    if (!access_.topicStation.empty()) url_.topic += "/" + access_.topicStation;
    announced_.clear();
    for (const auto& [ric, entry] : access_.aliases.entries())
        if (entry.announce) announced_.insert(ric);
    const std::lock_guard lock(mutex_);
    refused_ = false;
    stopping_ = false;
    connected_ = false;
    unreachable_ = false;
    outageReported_ = false;
    overflowReported_ = false;
    retry_ = settings_.firstRetry;
    thread_ = std::thread([this] { Run(); });
    accepting_ = true;
}

void MqttPublisher::Accept(const PageRecord& page) {
    if (!accepting_) return;
    Enqueue(page.ric, PageJson(page));
}

void MqttPublisher::AcceptRepeat(const PageRecord& copy, const PageRepeat& repeat) {
    if (!accepting_) return;
    Enqueue(copy.ric, RepeatJson(copy, repeat));
}

void MqttPublisher::Enqueue(std::int32_t ric, std::string json) {
    const bool announced = announced_.contains(ric);
    {
        const std::lock_guard lock(mutex_);
        if (waiting_.size() + inFlight_.size() + (announced ? 1 : 0) < settings_.capacity) {
            if (announced) waiting_.push_back({mqtt_topics::Ric(url_.topic, ric), json});
            waiting_.push_back({url_.topic, std::move(json)});
            return;
        }
        ++dropped_;
        if (overflowReported_) return;
        overflowReported_ = true;
    }
    onError_(url_.text + ": " + std::to_string(settings_.capacity) +
             " pages wait for the broker already; further pages are dropped and counted");
}

std::optional<std::string> MqttPublisher::Stop(std::chrono::milliseconds patience) {
    if (!thread_.joinable()) return std::nullopt;
    accepting_ = false;
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, patience, [this] { return Done() || unreachable_; });
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    const std::lock_guard lock(mutex_);
    const std::size_t undelivered = waiting_.size() + inFlight_.size();
    if (undelivered == 0 && dropped_ == 0) return std::nullopt;
    std::string reason = std::to_string(undelivered) + " pages not delivered";
    if (dropped_ > 0) reason += ", " + std::to_string(dropped_) + " dropped for a full queue";
    return reason;
}

std::uint64_t MqttPublisher::acknowledged() const {
    const std::lock_guard lock(mutex_);
    return acknowledged_;
}

std::uint64_t MqttPublisher::dropped() const {
    const std::lock_guard lock(mutex_);
    return dropped_;
}

std::size_t MqttPublisher::queued() const {
    const std::lock_guard lock(mutex_);
    return waiting_.size() + inFlight_.size();
}

bool MqttPublisher::connected() const {
    const std::lock_guard lock(mutex_);
    return connected_;
}

bool MqttPublisher::refused() const {
    const std::lock_guard lock(mutex_);
    return refused_;
}

bool MqttPublisher::Done() const {
    return waiting_.empty() && inFlight_.empty();
}

void MqttPublisher::Run() {
    bool linkUp = false;
    std::chrono::steady_clock::time_point answerDue{};
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) break;
        }
        if (!linkUp) {
            if (!Connect()) {
                WaitRetry();
                continue;
            }
            linkUp = true;
            answerDue = std::chrono::steady_clock::now() + settings_.connectPatience;
        }
        PublishWaiting();
        const int rc = mosquitto_loop(client_, 50, 1);
        const std::string failure = rc != MOSQ_ERR_SUCCESS ? MqttErrorText(rc) : std::string();
        bool answered = false;
        {
            const std::lock_guard lock(mutex_);
            answered = connected_;
        }
        if (rc == MOSQ_ERR_TLS && !answered) {
            linkUp = false;
            TlsFailed();
            WaitRetry();
        } else if (rc != MOSQ_ERR_SUCCESS) {
            linkUp = false;
            // Before the broker's answer, the failure is the connection's own (refused, no route).
            LinkLost(answered ? "connection lost: " + failure : failure);
            WaitRetry();
        } else if (!answered && std::chrono::steady_clock::now() >= answerDue) {
            // A host that takes the connection (or drops its packets) but never answers.
            linkUp = false;
            LinkLost("no answer from the broker within " +
                     std::to_string(settings_.connectPatience.count() / 1000) + " seconds");
            WaitRetry();
        }
    }
    if (client_ != nullptr) {
        if (linkUp) {
            SayOffline();
            mosquitto_disconnect(client_);
        }
        mosquitto_destroy(client_);
        client_ = nullptr;
    }
}

// A fresh client for every connection: libmosquitto then holds nothing of the broken link's to
// resend behind our back, and the queue alone says what is still to be delivered.
bool MqttPublisher::Connect() {
    if (client_ != nullptr) mosquitto_destroy(client_);
    client_ = mosquitto_new(nullptr, true, this);
    if (client_ == nullptr) {
        LinkLost("cannot create an MQTT client");
        return false;
    }
    if (!SetUpClient()) return false;
    mosquitto_connect_callback_set(client_, [](mosquitto* client, void* self, int rc) {
        MqttPublisher& publisher = Self(self);
        if (rc != 0) {
            // Refused by the broker: the loop then ends the link and the back-off applies.
            if (rc == kBadCredentials || rc == kNotAuthorised) {
                const std::lock_guard lock(publisher.mutex_);
                publisher.refused_ = true;
            }
            publisher.Report(publisher.url_.text + ": " + RefusalText(rc));
            mosquitto_disconnect(client);
            return;
        }
        {
            const std::lock_guard lock(publisher.mutex_);
            publisher.connected_ = true;
            publisher.unreachable_ = false;
            publisher.outageReported_ = false;
            publisher.retry_ = publisher.settings_.firstRetry;
        }
        publisher.Announce();
    });
    mosquitto_publish_callback_set(client_, [](mosquitto*, void* self, int mid) {
        MqttPublisher& publisher = Self(self);
        {
            const std::lock_guard lock(publisher.mutex_);
            auto& inFlight = publisher.inFlight_;
            const auto found =
                std::find_if(inFlight.begin(), inFlight.end(),
                             [mid](const InFlight& entry) { return entry.mid == mid; });
            if (mid == publisher.offlineMid_) publisher.offlineAcknowledged_ = true;
            if (found == inFlight.end()) return;
            inFlight.erase(found);
            ++publisher.acknowledged_;
        }
        publisher.changed_.notify_all();
    });
    // Connected in the background, in the loop: a host that never completes the handshake holds
    // nothing but this thread's next look at the clock.
    const int rc =
        mosquitto_connect_async(client_, url_.host.c_str(), url_.port, settings_.keepAliveSeconds);
    if (rc == MOSQ_ERR_SUCCESS) return true;
    if (rc == MOSQ_ERR_TLS) {
        TlsFailed();
        return false;
    }
    LinkLost(MqttErrorText(rc));
    return false;
}

void MqttPublisher::PublishWaiting() {
    std::unique_lock lock(mutex_);
    while (connected_ && !waiting_.empty() && inFlight_.size() < settings_.inFlight) {
        Message message = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        int mid = 0;
        const int rc = mosquitto_publish(client_, &mid, message.topic.c_str(),
                                         static_cast<int>(message.payload.size()),
                                         message.payload.data(), 1, false);
        lock.lock();
        if (rc != MOSQ_ERR_SUCCESS) {
            // The link is going; the loop finds out and the page waits for the next one.
            waiting_.push_front(std::move(message));
            return;
        }
        inFlight_.push_back({mid, std::move(message)});
    }
}

void MqttPublisher::LinkLost(const std::string& reason) {
    {
        const std::lock_guard lock(mutex_);
        connected_ = false;
        unreachable_ = true;
        // Unacknowledged pages go out again, first and in their order, on the next link.
        for (auto entry = inFlight_.rbegin(); entry != inFlight_.rend(); ++entry)
            waiting_.push_front(std::move(entry->message));
        inFlight_.clear();
    }
    changed_.notify_all();
    Report(url_.text + ": " + reason + "; pages wait for the broker (up to " +
           std::to_string(settings_.capacity) + ")");
}

// The broker's certificate was not trusted (or the handshake broke): a setting, not the network.
void MqttPublisher::TlsFailed() {
    {
        const std::lock_guard lock(mutex_);
        refused_ = true;
    }
    LinkLost("the TLS handshake failed" + (tlsError_.empty() ? "" : ": " + tlsError_));
}

void MqttPublisher::Report(const std::string& reason) {
    {
        const std::lock_guard lock(mutex_);
        if (outageReported_) return;
        outageReported_ = true;
    }
    onError_(reason);
}

void MqttPublisher::WaitRetry() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, retry_, [this] { return stopping_; });
    retry_ = std::min(retry_ * 2, settings_.lastRetry);
}

// Before each connection: the last will, the login and TLS. A file libmosquitto will not take is
// reported like a failed connection.
bool MqttPublisher::SetUpClient() {
    const std::string availability = mqtt_topics::Availability(url_.topic);
    const std::string offline = mqtt_topics::kOffline;
    int rc = mosquitto_will_set(client_, availability.c_str(), static_cast<int>(offline.size()),
                                offline.data(), 1, true);
    if (rc == MOSQ_ERR_SUCCESS && (!access_.user.empty() || access_.password)) {
        rc = mosquitto_username_pw_set(client_, access_.user.c_str(),
                                       access_.password ? access_.password->c_str() : nullptr);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        LinkLost(MqttErrorText(rc));
        return false;
    }
    if (!url_.tls) return true;
    tlsError_.clear();
    mosquitto_log_callback_set(client_, [](mosquitto*, void* self, int level, const char* text) {
        // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed": the last
        // part is the reason.
        const std::string line = text;
        if (level != MOSQ_LOG_ERR || line.find("OpenSSL Error") == std::string::npos) return;
        Self(self).tlsError_ = line.substr(line.rfind(':') + 1);
    });
    const bool ownCa = !access_.caFile.empty();
    if (!ownCa) mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    if (ownCa || !access_.certFile.empty()) {
        // Without a CA file of the user's, the system's store as a folder: the call wants one.
        rc = mosquitto_tls_set(
            client_, ownCa ? access_.caFile.c_str() : nullptr, ownCa ? nullptr : "/etc/ssl/certs",
            access_.certFile.empty() ? nullptr : access_.certFile.c_str(),
            access_.keyFile.empty() ? nullptr : access_.keyFile.c_str(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            {
                const std::lock_guard lock(mutex_);
                refused_ = true;
            }
            LinkLost("cannot use the TLS files given (" + MqttErrorText(rc) + ")");
            return false;
        }
    }
    return true;
}

// Once in: "online" where the will would say "offline", and the discovery messages, all retained
// so that a subscriber that comes later learns them at once. They are not pages: not counted.
void MqttPublisher::Announce() {
    const std::string online = mqtt_topics::kOnline;
    mosquitto_publish(client_, nullptr, mqtt_topics::Availability(url_.topic).c_str(),
                      static_cast<int>(online.size()), online.data(), 1, true);
    for (const MqttMessage& message :
         DiscoveryMessages(access_.discoveryPrefix, url_.topic, access_.aliases)) {
        mosquitto_publish(client_, nullptr, message.topic.c_str(),
                          static_cast<int>(message.payload.size()), message.payload.data(), 1,
                          true);
    }
}

// A clean disconnect sends no will: "offline" is published, and waited for a moment, by hand.
void MqttPublisher::SayOffline() {
    if (!connected()) return;
    const std::string offline = mqtt_topics::kOffline;
    int mid = 0;
    {
        const std::lock_guard lock(mutex_);
        offlineAcknowledged_ = false;
    }
    if (mosquitto_publish(client_, &mid, mqtt_topics::Availability(url_.topic).c_str(),
                          static_cast<int>(offline.size()), offline.data(), 1,
                          true) != MOSQ_ERR_SUCCESS)
        return;
    {
        const std::lock_guard lock(mutex_);
        offlineMid_ = mid;
    }
    const auto deadline = std::chrono::steady_clock::now() + kOfflinePatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (mosquitto_loop(client_, 50, 1) != MOSQ_ERR_SUCCESS) break;
        const std::lock_guard lock(mutex_);
        if (offlineAcknowledged_) break;
    }
    const std::lock_guard lock(mutex_);
    offlineMid_ = -1;
}
