// The other end of the MQTT tests: a libmosquitto subscriber with a persistent session (QoS 1,
// fixed client id), so that pages published while it is away wait for it at the broker. It
// reconnects by itself and keeps every payload it receives.
#pragma once

#include <mosquitto.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// How the subscriber gets into a broker that asks for a login or TLS.
struct SubscriberLogin {
    std::string user;
    std::string password;
    std::string caFile;  // TLS when given
    std::string certFile;
    std::string keyFile;
};

// One message as the subscriber got it.
struct ReceivedMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
};

class MqttSubscriber {
  public:
    MqttSubscriber(int port, std::string topic, const SubscriberLogin& login = SubscriberLogin())
        : topic_(std::move(topic)) {
        mosquitto_lib_init();
        // Two subscribers of one test differ by their address.
        const std::string id = "pelorand-test-" + std::to_string(::getpid()) + "-" +
                               std::to_string(port) + "-" +
                               std::to_string(reinterpret_cast<std::uintptr_t>(this));
        client_ = mosquitto_new(id.c_str(), false, this);
        mosquitto_reconnect_delay_set(client_, 1, 1, false);
        if (!login.user.empty())
            mosquitto_username_pw_set(client_, login.user.c_str(), login.password.c_str());
        if (!login.caFile.empty() &&
            mosquitto_tls_set(client_, login.caFile.c_str(), nullptr,
                              login.certFile.empty() ? nullptr : login.certFile.c_str(),
                              login.keyFile.empty() ? nullptr : login.keyFile.c_str(),
                              nullptr) != MOSQ_ERR_SUCCESS) {
            throw std::runtime_error("the test subscriber cannot use the TLS files");
        }
        mosquitto_connect_callback_set(client_, [](mosquitto* client, void* self, int rc) {
            auto& subscriber = *static_cast<MqttSubscriber*>(self);
            if (rc == 0) mosquitto_subscribe(client, nullptr, subscriber.topic_.c_str(), 1);
        });
        mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
            auto& subscriber = *static_cast<MqttSubscriber*>(self);
            const std::lock_guard lock(subscriber.mutex_);
            subscriber.subscribed_ = true;
            subscriber.changed_.notify_all();
        });
        mosquitto_message_callback_set(
            client_, [](mosquitto*, void* self, const mosquitto_message* message) {
                auto& subscriber = *static_cast<MqttSubscriber*>(self);
                const std::lock_guard lock(subscriber.mutex_);
                subscriber.payloads_.emplace_back(static_cast<const char*>(message->payload),
                                                  static_cast<std::size_t>(message->payloadlen));
                subscriber.messages_.push_back(
                    {message->topic, subscriber.payloads_.back(), message->retain});
                subscriber.changed_.notify_all();
            });
        if (mosquitto_connect(client_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) {
            throw std::runtime_error("the test subscriber cannot connect");
        }
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return subscribed_; })) {
            throw std::runtime_error("the test subscriber is not subscribed");
        }
    }
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;
    ~MqttSubscriber() {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, true);
        mosquitto_destroy(client_);
        mosquitto_lib_cleanup();
    }

    // Waits (at most a generous minute, for a failing test to end) until `done` holds for the
    // payloads.
    std::vector<std::string> WaitFor(
        const std::function<bool(const std::vector<std::string>&)>& done) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return done(payloads_); });
        return payloads_;
    }

    // As WaitFor, with each message's topic and retain flag.
    std::vector<ReceivedMessage> WaitForMessages(
        const std::function<bool(const std::vector<ReceivedMessage>&)>& done) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return done(messages_); });
        return messages_;
    }

  private:
    std::string topic_;
    mosquitto* client_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool subscribed_ = false;
    std::vector<std::string> payloads_;
    std::vector<ReceivedMessage> messages_;
};
