#include "common/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {
std::string Reason(int error) {
    return std::system_category().message(error);
}
}  // namespace

LogFile::~LogFile() {
    Close();
}

std::optional<std::string> LogFile::Create(const std::string& path) {
    Close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return Reason(errno);
    return std::nullopt;
}

std::optional<std::string> LogFile::WriteLine(std::string_view line) {
    if (fd_ < 0) return Reason(EBADF);
    std::string record;
    record.reserve(line.size() + 2);
    record.append(line).append("\r\n");
    std::string_view rest = record;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd_, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return Reason(errno);
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

void LogFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
