#include "alerts/http_poster.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace {

// Once per program, before the first poster's thread: curl's own setup is not for threads.
void InitialiseCurl() {
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// Nonzero ends the transfer: the poster is being finished.
int Progress(void* abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(abandon)->load() ? 1 : 0;
}

constexpr std::chrono::milliseconds kLongestPause{60000};

}  // namespace

HttpPoster::HttpPoster(Settings settings, FailureReport onFailure)
    : settings_(std::move(settings)), onFailure_(std::move(onFailure)) {
    InitialiseCurl();
    thread_ = std::thread([this] { Loop(); });
}

bool HttpPoster::Offer(std::string body) {
    {
        const std::lock_guard lock(mutex_);
        if (finishing_ || queue_.size() >= settings_.queueLimit) {
            ++counts_.dropped;
            return false;
        }
        queue_.push_back(std::move(body));
    }
    wake_.notify_one();
    return true;
}

void HttpPoster::Finish(std::chrono::milliseconds patience) {
    {
        std::unique_lock lock(mutex_);
        finishing_ = true;
        wake_.notify_all();
        wake_.wait_for(lock, patience, [this] { return queue_.empty() && !busy_; });
        abandon_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

HttpPoster::Counts HttpPoster::counts() const {
    const std::lock_guard lock(mutex_);
    return counts_;
}

void HttpPoster::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return abandon_ || finishing_ || !queue_.empty(); });
        if (abandon_ || queue_.empty()) break;
        std::string body = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        Deliver(body);
        lock.lock();
        busy_ = false;
        wake_.notify_all();
    }
    counts_.abandoned += static_cast<int>(queue_.size());
    queue_.clear();
}

void HttpPoster::Deliver(const std::string& body) {
    std::chrono::milliseconds pause = settings_.firstPause;
    for (int attempt = 0;; ++attempt) {
        std::string failure = Attempt(body);
        std::unique_lock lock(mutex_);
        if (failure.empty()) {
            ++counts_.delivered;
            lock.unlock();
            if (onDelivered_) onDelivered_();
            return;
        }
        counts_.failure = std::move(failure);
        if (abandon_) {
            ++counts_.abandoned;
            return;
        }
        if (attempt >= settings_.retries) {
            ++counts_.failed;
            const std::string why = counts_.failure;
            lock.unlock();
            if (onFailure_)
                onFailure_("a page could not be posted to " + settings_.url + ": " + why);
            return;
        }
        if (wake_.wait_for(lock, pause, [this] { return abandon_.load(); })) {
            ++counts_.abandoned;
            return;
        }
        pause = std::min(pause * 2, kLongestPause);
    }
}

std::string HttpPoster::Attempt(const std::string& body) {
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                   curl_easy_cleanup);
    if (!curl) return "the HTTP library could not start a request";
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(
        headers, curl_slist_free_all);
    char error[CURL_ERROR_SIZE] = "";
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, settings_.url.c_str());
    // Only the web: an address from a rules file may not reach files or other protocols.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &abandon_);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) return error[0] != '\0' ? error : curl_easy_strerror(result);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return "the server answered " + std::to_string(status);
    return "";
}
