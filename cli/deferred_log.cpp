#include "cli/deferred_log.h"

void DeferredLog::StartRun(std::optional<std::string> path) {
    path_ = std::move(path);
}

void DeferredLog::EnsureCreated() {
    if (!path_) return;
    const std::string path = *path_;
    path_.reset();  // one attempt a run: a failure is reported once
    if (auto reason = log_.Create(path)) {
        errors_.ReportError("cannot create the log file " + path + ": " + *reason +
                            "; pages are shown but not logged");
    }
}
