#include "outputs/mqtt_collector.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "outputs/station_record.h"

namespace {

MqttCollector& Self(void* object) {
    return *static_cast<MqttCollector*>(object);
}

// How long one wait for room in the archive's queue lasts before a stop is looked at again.
constexpr std::chrono::milliseconds kRoomPatience{100};

}  // namespace

MqttCollector::MqttCollector(PageArchive& archive, ErrorHandler onError, CollectorSettings settings)
    : archive_(archive),
      onError_(std::move(onError)),
      settings_(std::move(settings)),
      retry_(settings_.firstRetry) {
    mosquitto_lib_init();
}

MqttCollector::~MqttCollector() {
    Stop();
    mosquitto_lib_cleanup();
}

void MqttCollector::Start(const MqttUrl& url, const MqttAccess& access) {
    if (thread_.joinable()) return;
    url_ = url;
    access_ = access;
    const std::lock_guard lock(mutex_);
    stopping_ = false;
    outageReported_ = false;
    retry_ = settings_.firstRetry;
    thread_ = std::thread([this] { Run(); });
}

void MqttCollector::Stop() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool MqttCollector::Stopping() const {
    const std::lock_guard lock(mutex_);
    return stopping_;
}

void MqttCollector::Run() {
    bool linkUp = false;
    std::chrono::steady_clock::time_point answerDue{};
    while (!Stopping()) {
        if (!linkUp) {
            if (!Connect()) {
                WaitRetry();
                continue;
            }
            linkUp = true;
            answerDue = std::chrono::steady_clock::now() + settings_.connectPatience;
        }
        const int rc = mosquitto_loop(client_, 50, 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            linkUp = false;
            LinkLost((connected_ ? "connection lost: " : "") + MqttErrorText(rc));
            WaitRetry();
        } else if (!connected_ && std::chrono::steady_clock::now() >= answerDue) {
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
    connected_ = false;
    subscribed_ = false;
}

// A fresh client for every connection; the session lives at the broker under the stable id.
bool MqttCollector::Connect() {
    if (client_ != nullptr) mosquitto_destroy(client_);
    connected_ = false;
    subscribed_ = false;
    client_ = mosquitto_new(settings_.clientId.c_str(), false, this);
    if (client_ == nullptr) {
        LinkLost("cannot create an MQTT client");
        return false;
    }
    if (!SetUpClient()) return false;
    mosquitto_connect_callback_set(client_, [](mosquitto* client, void* self, int rc) {
        MqttCollector& collector = Self(self);
        if (rc != 0) {
            collector.LinkLost(rc == 4 || rc == 5 ? "the broker refused the user name or password"
                                                  : mosquitto_connack_string(rc));
            mosquitto_disconnect(client);
            return;
        }
        collector.connected_ = true;
        {
            const std::lock_guard lock(collector.mutex_);
            collector.outageReported_ = false;
            collector.retry_ = collector.settings_.firstRetry;
        }
        // Subscribed again on every link: a broker that lost the session (no persistence) still
        // delivers from now on.
        mosquitto_subscribe(client, nullptr, collector.url_.topic.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int count,
                                                 const int* granted) {
        MqttCollector& collector = Self(self);
        if (count >= 1 && granted[0] <= 2) {
            collector.subscribed_ = true;
        } else {
            collector.LinkLost("the broker refused the subscription to " + collector.url_.topic);
        }
    });
    mosquitto_message_callback_set(client_,
                                   [](mosquitto*, void* self, const mosquitto_message* message) {
                                       Self(self).Take(*message);
                                   });
    const int rc =
        mosquitto_connect_async(client_, url_.host.c_str(), url_.port, settings_.keepAliveSeconds);
    if (rc == MOSQ_ERR_SUCCESS) return true;
    LinkLost(MqttErrorText(rc));
    return false;
}

bool MqttCollector::SetUpClient() {
    mosquitto_int_option(client_, MOSQ_OPT_RECEIVE_MAXIMUM, settings_.inFlight);
    const std::string user = !url_.user.empty() ? url_.user : access_.user;
    int rc = MOSQ_ERR_SUCCESS;
    if (!user.empty() || access_.password) {
        rc = mosquitto_username_pw_set(client_, user.c_str(),
                                       access_.password ? access_.password->c_str() : nullptr);
    }
    if (rc == MOSQ_ERR_SUCCESS && url_.tls) {
        const bool ownCa = !access_.caFile.empty();
        if (!ownCa) mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        if (ownCa || !access_.certFile.empty()) {
            rc = mosquitto_tls_set(client_, ownCa ? access_.caFile.c_str() : nullptr,
                                   ownCa ? nullptr : "/etc/ssl/certs",
                                   access_.certFile.empty() ? nullptr : access_.certFile.c_str(),
                                   access_.keyFile.empty() ? nullptr : access_.keyFile.c_str(),
                                   nullptr);
        }
    }
    if (rc == MOSQ_ERR_SUCCESS) return true;
    LinkLost(MqttErrorText(rc));
    return false;
}

void MqttCollector::Take(const mosquitto_message& message) {
    std::string why;
    const std::string_view payload(static_cast<const char*>(message.payload),
                                   static_cast<std::size_t>(std::max(message.payloadlen, 0)));
    StationMessage kind = StationMessage::kPage;
    const auto page = ReadStationRecord(message.topic, payload, why, kind);
    if (!page) {
        ++ignored_;
        // Availability, repeats and the RICs' own topics are expected on the stations' topics;
        // anything else is worth a word, once.
        if (kind == StationMessage::kMalformed && !strangeReported_.exchange(true))
            onError_(url_.text + ": left aside " + why + " on " + message.topic);
        return;
    }
    // Held here, with the link's reading, until the archive has room: nothing is dropped.
    while (!archive_.WaitForRoom(kRoomPatience)) {
        if (Stopping()) break;
    }
    ArchivedPage record = *page;
    archive_.AcceptArchived(std::move(record));
    ++received_;
}

void MqttCollector::LinkLost(const std::string& reason) {
    connected_ = false;
    subscribed_ = false;
    {
        const std::lock_guard lock(mutex_);
        if (outageReported_) return;
        outageReported_ = true;
    }
    onError_(url_.text + ": " + reason + "; trying again");
}

void MqttCollector::WaitRetry() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, retry_, [this] { return stopping_; });
    retry_ = std::min(retry_ * 2, settings_.lastRetry);
}
