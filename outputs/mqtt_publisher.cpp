#include "outputs/mqtt_publisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "decoder/page_json.h"

namespace {

std::string ErrorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return std::error_code(errno, std::generic_category()).message();
    return mosquitto_strerror(rc);
}

MqttPublisher& Self(void* object) {
    return *static_cast<MqttPublisher*>(object);
}

}  // namespace

MqttPublisher::MqttPublisher(ErrorHandler onError, MqttSettings settings)
    : onError_(std::move(onError)), settings_(settings), retry_(settings.firstRetry) {
    mosquitto_lib_init();
}

MqttPublisher::~MqttPublisher() {
    Stop(std::chrono::milliseconds(0));
    mosquitto_lib_cleanup();
}

void MqttPublisher::Start(const MqttUrl& url) {
    if (thread_.joinable()) return;
    url_ = url;
    const std::lock_guard lock(mutex_);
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
    std::string json = PageJson(page);
    {
        const std::lock_guard lock(mutex_);
        if (waiting_.size() + inFlight_.size() < settings_.capacity) {
            waiting_.push_back(std::move(json));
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
        const std::string failure = rc != MOSQ_ERR_SUCCESS ? ErrorText(rc) : std::string();
        bool answered = false;
        {
            const std::lock_guard lock(mutex_);
            answered = connected_;
        }
        if (rc != MOSQ_ERR_SUCCESS) {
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
        if (linkUp) mosquitto_disconnect(client_);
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
    mosquitto_connect_callback_set(client_, [](mosquitto* client, void* self, int rc) {
        MqttPublisher& publisher = Self(self);
        if (rc != 0) {
            // Refused by the broker: the loop then ends the link and the back-off applies.
            publisher.Report(publisher.url_.text + ": " + mosquitto_connack_string(rc));
            mosquitto_disconnect(client);
            return;
        }
        const std::lock_guard lock(publisher.mutex_);
        publisher.connected_ = true;
        publisher.unreachable_ = false;
        publisher.outageReported_ = false;
        publisher.retry_ = publisher.settings_.firstRetry;
    });
    mosquitto_publish_callback_set(client_, [](mosquitto*, void* self, int mid) {
        MqttPublisher& publisher = Self(self);
        {
            const std::lock_guard lock(publisher.mutex_);
            auto& inFlight = publisher.inFlight_;
            const auto found =
                std::find_if(inFlight.begin(), inFlight.end(),
                             [mid](const InFlight& entry) { return entry.mid == mid; });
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
    LinkLost(ErrorText(rc));
    return false;
}

void MqttPublisher::PublishWaiting() {
    std::unique_lock lock(mutex_);
    while (connected_ && !waiting_.empty() && inFlight_.size() < settings_.inFlight) {
        std::string json = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        int mid = 0;
        const int rc = mosquitto_publish(client_, &mid, url_.topic.c_str(),
                                         static_cast<int>(json.size()), json.data(), 1, false);
        lock.lock();
        if (rc != MOSQ_ERR_SUCCESS) {
            // The link is going; the loop finds out and the page waits for the next one.
            waiting_.push_front(std::move(json));
            return;
        }
        inFlight_.push_back({mid, std::move(json)});
    }
}

void MqttPublisher::LinkLost(const std::string& reason) {
    {
        const std::lock_guard lock(mutex_);
        connected_ = false;
        unreachable_ = true;
        // Unacknowledged pages go out again, first and in their order, on the next link.
        for (auto entry = inFlight_.rbegin(); entry != inFlight_.rend(); ++entry)
            waiting_.push_front(std::move(entry->json));
        inFlight_.clear();
    }
    changed_.notify_all();
    Report(url_.text + ": " + reason + "; pages wait for the broker (up to " +
           std::to_string(settings_.capacity) + ")");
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
