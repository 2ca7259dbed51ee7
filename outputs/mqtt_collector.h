// The collector's end of MQTT: subscribes to the stations' topics at QoS 1 with a persistent
// session (a stable client id, clean session off), so that the broker keeps what the stations
// publish while the collector is away or the link is down, and hands each page record to the
// archive, which merges the copies of one page (outputs/station_merge.h).
//
// The collector's own thread runs the link: connects, reconnects with a growing back-off, and
// while the archive's queue is full holds back before taking the next message, so the broker
// (and the network) hold the rest instead of a page being dropped. A copy the broker delivers
// again after a broken link is merged, not archived twice.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "outputs/mqtt_access.h"
#include "outputs/mqtt_url.h"
#include "outputs/page_archive.h"

struct mosquitto;
struct mosquitto_message;

struct CollectorSettings {
    // The client id the broker keeps the session under; the same every run.
    std::string clientId = "pelorand-collector";
    std::chrono::milliseconds firstRetry{500};
    std::chrono::milliseconds lastRetry{30000};
    int keepAliveSeconds = 30;
    std::chrono::milliseconds connectPatience{5000};
    // Messages the broker may have in flight to us, unacknowledged (MQTT's receive maximum).
    int inFlight = 1000;
};

class MqttCollector {
  public:
    // Told (on the collector's thread) once per outage, and the first time a message that is no
    // page record arrives.
    using ErrorHandler = std::function<void(const std::string& reason)>;

    MqttCollector(PageArchive& archive, ErrorHandler onError,
                  CollectorSettings settings = CollectorSettings());
    MqttCollector(const MqttCollector&) = delete;
    MqttCollector& operator=(const MqttCollector&) = delete;
    ~MqttCollector();

    // `url`: a subscription (MqttUrl::ParseSubscription). Starts the thread, which connects.
    void Start(const MqttUrl& url, const MqttAccess& access = MqttAccess());
    // Disconnects and joins the thread; pages already taken stay in the archive's queue.
    void Stop();

    // Page records handed to the archive, messages left aside, and whether the subscription is
    // in place on the current link.
    std::uint64_t received() const { return received_.load(); }
    std::uint64_t ignored() const { return ignored_.load(); }
    bool subscribed() const { return subscribed_.load(); }

  private:
    void Run();
    bool Connect();
    bool SetUpClient();
    void Take(const mosquitto_message& message);
    void LinkLost(const std::string& reason);
    void WaitRetry();
    bool Stopping() const;

    PageArchive& archive_;
    ErrorHandler onError_;
    CollectorSettings settings_;
    MqttUrl url_;
    MqttAccess access_;
    mosquitto* client_ = nullptr;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool outageReported_ = false;
    std::chrono::milliseconds retry_;
    std::atomic<bool> strangeReported_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> subscribed_{false};
    std::atomic<std::uint64_t> received_{0};
    std::atomic<std::uint64_t> ignored_{0};
};
