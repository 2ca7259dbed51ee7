#include "session/deferred_log.h"

void DeferredLog::StartRun(std::optional<std::string> path, std::vector<KeptFile> kept) {
    path_ = std::move(path);
    kept_ = std::move(kept);
}

void DeferredLog::EnsureCreated() {
    if (!path_) return;
    const std::string path = *path_;
    path_.reset();  // one attempt a run: a failure is reported once
    if (auto reason = log_.Create(path, kept_)) failure_(path, *reason);
}
