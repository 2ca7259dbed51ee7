#include "session/deferred_log.h"

void DeferredLog::StartRun(std::optional<std::string> path) {
    path_ = std::move(path);
}

void DeferredLog::EnsureCreated() {
    if (!path_) return;
    const std::string path = *path_;
    path_.reset();  // one attempt a run: a failure is reported once
    if (auto reason = log_.Create(path)) failure_(path, *reason);
}
