#include "common/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kSymbolicLink = "it is a symbolic link";
constexpr const char* kNotRegular = "it is not a regular file";

std::string Reason(int error) {
    return std::system_category().message(error);
}

// A regular file, or a character device such as /dev/null or /dev/full that a write destroys
// nothing on. A disk's block device, a FIFO (which would hold the run) or a socket never is.
bool Writable(const struct stat& status) {
    return S_ISREG(status.st_mode) || S_ISCHR(status.st_mode);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// For paths that do not both exist yet: the same file once made, by their absolute names.
bool SamePlace(const std::string& a, const std::string& b) {
    std::error_code error;
    const auto first = std::filesystem::weakly_canonical(std::filesystem::absolute(a), error);
    if (error) return false;
    const auto second = std::filesystem::weakly_canonical(std::filesystem::absolute(b), error);
    return !error && first == second;
}

// `log` is the log's status when it exists.
std::optional<std::string> KeptOne(const std::string& path, const struct stat* log,
                                   const std::vector<KeptFile>& kept) {
    for (const KeptFile& file : kept) {
        struct stat status {};
        const bool exists = ::stat(file.path.c_str(), &status) == 0;
        const bool same =
            log != nullptr && exists ? SameFile(*log, status) : SamePlace(path, file.path);
        if (same) return "it is " + file.what;
    }
    return std::nullopt;
}

}  // namespace

LogFile::~LogFile() {
    Close();
}

std::optional<std::string> LogFile::Refusal(const std::string& path,
                                            const std::vector<KeptFile>& kept) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) return std::nullopt;
        return KeptOne(path, nullptr, kept);
    }
    if (S_ISLNK(status.st_mode)) return kSymbolicLink;
    // A directory fails at its opening with the system's own words, as it always has.
    if (S_ISDIR(status.st_mode)) return std::nullopt;
    if (!Writable(status)) return kNotRegular;
    return KeptOne(path, &status, kept);
}

std::optional<std::string> LogFile::Create(const std::string& path,
                                           const std::vector<KeptFile>& kept) {
    Close();
    if (auto refusal = Refusal(path, kept)) return refusal;
    // Opened before it is cut, and checked again on what was opened: nothing put in its place
    // since the check above is followed or cut. Not blocking, so that a FIFO cannot hold the run.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return errno == ELOOP ? std::string(kSymbolicLink) : Reason(errno);
    struct stat status {};
    std::optional<std::string> refusal;
    if (::fstat(fd, &status) != 0) {
        refusal = Reason(errno);
    } else if (!Writable(status)) {
        refusal = kNotRegular;
    } else {
        refusal = KeptOne(path, &status, kept);
    }
    // A device has no length to cut.
    if (!refusal && S_ISREG(status.st_mode) && ::ftruncate(fd, 0) != 0) refusal = Reason(errno);
    if (refusal) {
        ::close(fd);
        return refusal;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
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
