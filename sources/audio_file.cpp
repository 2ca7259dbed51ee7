#include "sources/audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "sources/sound_file_source.h"

namespace {

// A pipe or a socket (`cat rec.wav | pelorand-cli /dev/stdin`): read once from the front, never
// sought. Devices stay with the file readers, as before.
bool IsStream(const std::string& fileName) {
    struct stat status {};
    if (::stat(fileName.c_str(), &status) != 0) return false;
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

std::string SystemReason(int error) {
    return std::system_category().message(error);
}

// Up to `size` bytes, fewer only where the stream ends.
std::vector<std::uint8_t> ReadHead(int fd, std::size_t size, int& error) {
    std::vector<std::uint8_t> head(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, head.data() + done, size - done);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    head.resize(done);
    return head;
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// The stream, `head` first, copied into an unlinked file in the temporary folder (gone when
// closed): libsndfile's readers seek. Returns the file's descriptor, or -1 with errno set.
int Spool(int stream, const std::vector<std::uint8_t>& head) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                       "/pelorand-input-XXXXXX";
    const int copy = ::mkostemp(name.data(), O_CLOEXEC);
    if (copy < 0) return -1;
    ::unlink(name.c_str());
    std::vector<std::uint8_t> buffer(64 * 1024);
    bool written = WriteAll(copy, head.data(), head.size());
    while (written) {
        const ssize_t got = ::read(stream, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            written = got == 0;
            break;
        }
        written = WriteAll(copy, buffer.data(), static_cast<std::size_t>(got));
    }
    if (!written) {
        const int error = errno;
        ::close(copy);
        errno = error;
        return -1;
    }
    return copy;
}

// A piped WAV is decoded as it arrives; any other format is copied first, then read as a file.
std::optional<std::string> ReadAudioStream(WaveFileSource& wave, SampleSink& sink,
                                           const std::function<void()>& onEndOfFile) {
    const std::string& name = wave.fileName();
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return name + ": " + SystemReason(errno);
    int error = 0;
    const std::vector<std::uint8_t> head = ReadHead(fd, 12, error);
    if (error != 0) {
        ::close(fd);
        return name + ": " + SystemReason(error);
    }
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    if (head.size() < 12 || (text.substr(0, 4) == "RIFF" && text.substr(8, 4) == "WAVE"))
        return wave.ReadWaveStream(fd, head);
    const int copy = Spool(fd, head);
    const int spoolError = errno;
    ::close(fd);
    if (copy < 0)
        return name + ": cannot keep a copy of the piped input: " + SystemReason(spoolError);
    const Descriptor kept{copy};
    SoundFileSource source(sink, onEndOfFile, name, "/proc/self/fd/" + std::to_string(copy));
    return source.ReadSoundFile();
}

}  // namespace

std::optional<std::string> ReadAudioFile(WaveFileSource& wave, SampleSink& sink,
                                         const std::function<void()>& onEndOfFile) {
    if (IsStream(wave.fileName())) return ReadAudioStream(wave, sink, onEndOfFile);
    if (!SoundFileSource::Handles(wave.fileName())) return wave.ReadWaveFile();
    SoundFileSource source(sink, onEndOfFile, wave.fileName());
    return source.ReadSoundFile();
}
