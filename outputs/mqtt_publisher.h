// Every page's JSON record to an MQTT broker, QoS 1, through libmosquitto. The decoder only puts
// the record in a bounded queue (a full queue drops the page and counts it); the publisher's own
// thread connects, publishes, reconnects with a growing back-off after a failure, and puts pages
// that were in flight when the link broke back at the front of the queue, so that a broker
// restart loses nothing within the queue's bound.
//
// Each connection first tells the broker its last will ("offline", retained, on the availability
// topic), then, once in, publishes "online" there and the Home Assistant discovery messages
// (outputs/mqtt_discovery.h); a Stop publishes "offline" before it disconnects.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "decoder/page_record.h"
#include "outputs/mqtt_access.h"
#include "outputs/mqtt_url.h"

struct mosquitto;

struct MqttSettings {
    std::size_t capacity = 10000;  // pages waiting or in flight
    std::size_t inFlight = 100;    // published, not yet acknowledged
    std::chrono::milliseconds firstRetry{500};
    std::chrono::milliseconds lastRetry{30000};
    int keepAliveSeconds = 30;
    // From the start of a connection to the broker's answer; past it the attempt has failed.
    std::chrono::milliseconds connectPatience{5000};
};

class MqttPublisher final : public PageSink {
  public:
    // Told once per outage (on the publisher's thread) and once when the queue first overflows.
    using ErrorHandler = std::function<void(const std::string& reason)>;

    explicit MqttPublisher(ErrorHandler onError, MqttSettings settings = MqttSettings());
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;
    ~MqttPublisher() override;

    // Starts the publisher's thread, which connects on its own.
    void Start(const MqttUrl& url, const MqttAccess& access = MqttAccess());
    // Between Start and Stop only: a publisher that is off queues nothing.
    void Accept(const PageRecord& page) override;
    // Published as a page is, as its repeat record (decoder/page_json.h).
    void AcceptRepeat(const PageRecord& copy, const PageRepeat& repeat) override;
    // Waits until every page is acknowledged, or `patience` has passed, or (while the broker
    // cannot be reached) at once; then disconnects. Returns what was not delivered, if anything.
    std::optional<std::string> Stop(std::chrono::milliseconds patience);

    std::uint64_t acknowledged() const;
    std::uint64_t dropped() const;
    // Pages waiting or in flight, and whether the broker has answered: what a front end shows.
    std::size_t queued() const;
    bool connected() const;
    // Since Start, the broker refused the user name or password, or the TLS handshake failed: a
    // setting is wrong, not the network.
    bool refused() const;

  private:
    struct Message {
        std::string topic;
        std::string payload;
    };
    struct InFlight {
        int mid = 0;
        Message message;
    };

    void Enqueue(std::int32_t ric, std::string json);
    void Run();
    bool Connect();
    bool SetUpClient();
    void Announce();
    void SayOffline();
    void PublishWaiting();
    void LinkLost(const std::string& reason);
    void TlsFailed();
    void Report(const std::string& reason);
    void WaitRetry();
    bool Done() const;

    ErrorHandler onError_;
    MqttSettings settings_;
    MqttUrl url_;
    MqttAccess access_;
    std::set<std::int32_t> announced_;
    mosquitto* client_ = nullptr;
    std::thread thread_;
    std::atomic<bool> accepting_{false};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Message> waiting_;
    std::vector<InFlight> inFlight_;
    bool connected_ = false;    // CONNACK received
    bool unreachable_ = false;  // the last attempt failed
    bool stopping_ = false;
    bool overflowReported_ = false;
    bool outageReported_ = false;
    bool refused_ = false;
    // The last TLS error libmosquitto logged on this connection, for the report.
    std::string tlsError_;
    int offlineMid_ = -1;
    bool offlineAcknowledged_ = false;
    std::uint64_t acknowledged_ = 0;
    std::uint64_t dropped_ = 0;
    std::chrono::milliseconds retry_;
};
