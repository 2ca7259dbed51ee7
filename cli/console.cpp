#include "cli/console.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

bool CheckedStdout::Write(std::string_view text) {
    if (failure() != 0) return false;
    errno = 0;
    const std::size_t wrote = std::fwrite(text.data(), 1, text.size(), stdout);
    if (wrote == text.size() && std::fflush(stdout) == 0) return true;
    // A stream that failed earlier without a call of ours keeps its error but may not set errno.
    Failed(errno != 0 ? errno : EIO);
    return false;
}

void CheckedStdout::Failed(int error) {
    int none = 0;
    if (!failure_.compare_exchange_strong(none, error, std::memory_order_acq_rel)) return;
    if (error != EPIPE)
        errors_.ReportError("standard output: " + std::system_category().message(error));
    if (onFailure_) onFailure_(error);
}

int CheckedStdout::ExitStatus() const {
    const int error = failure();
    if (error == 0) return 0;
    return error == EPIPE ? kClosedStatus : kFailedStatus;
}

void StdoutView::AddLine(std::string_view text) {
    if (silent) return;
    std::string line(text);
    line += '\n';
    out_.Write(line);
}

void StderrReporter::ReportError(std::string_view text) {
    std::string line = "pelorand-cli: ";
    line.append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
