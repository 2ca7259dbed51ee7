// A rule's webhook: pages' JSON records posted to one address by a thread of its own, from a
// bounded queue, each request within a time limit and retried with growing pauses. A webhook
// that is slow or gone costs decoding nothing: past the queue's bound, pages are dropped, counted.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class HttpPoster {
  public:
    struct Settings {
        std::string url;
        // Further attempts after the first has failed.
        int retries = 3;
        std::chrono::milliseconds timeout{5000};
        // The pause before the first retry; each further one doubles it, to at most a minute.
        std::chrono::milliseconds firstPause{500};
        std::size_t queueLimit = 100;
    };
    struct Counts {
        int delivered = 0;
        // Given up after every retry.
        int failed = 0;
        // Dropped when the queue was full.
        int dropped = 0;
        // Still waiting when the poster was finished.
        int abandoned = 0;
        std::string failure;
    };

    // Told on the poster's thread, as it happens, of each page given up after its retries: a
    // phrase such as "a page could not be posted to http://...: the server answered 500".
    using FailureReport = std::function<void(const std::string& phrase)>;

    explicit HttpPoster(Settings settings, FailureReport onFailure = nullptr);
    HttpPoster(const HttpPoster&) = delete;
    HttpPoster& operator=(const HttpPoster&) = delete;
    ~HttpPoster() { Finish(std::chrono::milliseconds(0)); }

    // Queues one JSON body; false (counted as dropped) when the queue is full.
    bool Offer(std::string body);
    // Delivers what is queued for at most `patience`, then abandons the rest, the request under
    // way included, and ends the thread.
    void Finish(std::chrono::milliseconds patience);
    Counts counts() const;
    // Called on the poster's thread when a body was delivered.
    void SetOnDelivered(std::function<void()> onDelivered) {
        onDelivered_ = std::move(onDelivered);
    }

  private:
    void Loop();
    // The attempts for one body, counted as delivered, failed or abandoned.
    void Deliver(const std::string& body);
    // Empty when the address took it (a 2xx answer), else why not.
    std::string Attempt(const std::string& body);

    const Settings settings_;
    const FailureReport onFailure_;
    std::function<void()> onDelivered_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;
    bool busy_ = false;
    bool finishing_ = false;
    std::atomic<bool> abandon_{false};
    Counts counts_;
    std::thread thread_;
};
