#include "cli/run_stop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

RunStop::RunStop() {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

RunStop::~RunStop() {
    for (const int fd : wake_) {
        if (fd >= 0) ::close(fd);
    }
}

void RunStop::Ask(Cause cause, int signal) {
    Cause none = Cause::kNone;
    // The signal is stored first, so that whoever sees the cause sees its signal too.
    if (cause == Cause::kSignal) {
        int noSignal = 0;
        signal_.compare_exchange_strong(noSignal, signal, std::memory_order_acq_rel);
    }
    if (!cause_.compare_exchange_strong(none, cause, std::memory_order_acq_rel)) return;
    if (wake_[1] >= 0) {
        const char byte = 1;
        // The pipe only needs to become readable; a full one is readable already.
        [[maybe_unused]] const ssize_t wrote = ::write(wake_[1], &byte, 1);
    }
}

void RunStop::Wait() const {
    while (!asked()) {
        pollfd ready{wakeFd(), POLLIN, 0};
        // Without the pipe, a look at the flag every 50 ms.
        ::poll(&ready, wakeFd() >= 0 ? 1 : 0, 50);
    }
}

bool WaitForInput(int fd, const RunStop* stop) {
    if (stop == nullptr) return true;
    for (;;) {
        if (stop->asked()) return false;
        pollfd ready[2] = {{fd, POLLIN, 0}, {stop->wakeFd(), POLLIN, 0}};
        const int count = ::poll(ready, stop->wakeFd() >= 0 ? 2 : 1, stop->wakeFd() >= 0 ? -1 : 50);
        if (count < 0 && errno != EINTR) return true;  // the read says what is wrong
        if (stop->asked()) return false;
        if (count > 0 && ready[0].revents != 0) return true;
    }
}
