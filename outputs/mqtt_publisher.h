// Every page's JSON record to an MQTT broker, QoS 1, through libmosquitto. The decoder only puts
// the record in a bounded queue (a full queue drops the page and counts it); the publisher's own
// thread connects, publishes, reconnects with a growing back-off after a failure, and puts pages
// that were in flight when the link broke back at the front of the queue, so that a broker
// restart loses nothing within the queue's bound.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "decoder/page_record.h"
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
    void Start(const MqttUrl& url);
    // Between Start and Stop only: a publisher that is off queues nothing.
    void Accept(const PageRecord& page) override;
    // Waits until every page is acknowledged, or `patience` has passed, or (while the broker
    // cannot be reached) at once; then disconnects. Returns what was not delivered, if anything.
    std::optional<std::string> Stop(std::chrono::milliseconds patience);

    std::uint64_t acknowledged() const;
    std::uint64_t dropped() const;
    // Pages waiting or in flight, and whether the broker has answered: what a front end shows.
    std::size_t queued() const;
    bool connected() const;

  private:
    struct InFlight {
        int mid = 0;
        std::string json;
    };

    void Run();
    bool Connect();
    void PublishWaiting();
    void LinkLost(const std::string& reason);
    void Report(const std::string& reason);
    void WaitRetry();
    bool Done() const;

    ErrorHandler onError_;
    MqttSettings settings_;
    MqttUrl url_;
    mosquitto* client_ = nullptr;
    std::thread thread_;
    std::atomic<bool> accepting_{false};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> waiting_;
    std::vector<InFlight> inFlight_;
    bool connected_ = false;    // CONNACK received
    bool unreachable_ = false;  // the last attempt failed
    bool stopping_ = false;
    bool overflowReported_ = false;
    bool outageReported_ = false;
    std::uint64_t acknowledged_ = 0;
    std::uint64_t dropped_ = 0;
    std::chrono::milliseconds retry_;
};
