#include "outputs/archive_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

namespace archive {
namespace {

constexpr std::uint32_t kLogMagic = 0x377f0682;  // low bit: checksums in big-endian words
constexpr std::uint32_t kLogVersion = 3007000;
constexpr std::size_t kLogHeader = 32;
constexpr std::size_t kFrameHeader = 24;

std::uint32_t BigEndian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::uint32_t LittleEndian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[3]} << 24) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[1]} << 8) | std::uint32_t{bytes[0]};
}

// The log's running checksum: pairs of 32-bit words, in the byte order the log's magic names.
struct Checksum {
    bool bigEndian = false;
    std::uint32_t first = 0;
    std::uint32_t second = 0;

    void Add(const unsigned char* bytes, std::size_t size) {
        for (std::size_t at = 0; at + 8 <= size; at += 8) {
            const std::uint32_t a = bigEndian ? BigEndian(bytes + at) : LittleEndian(bytes + at);
            const std::uint32_t b =
                bigEndian ? BigEndian(bytes + at + 4) : LittleEndian(bytes + at + 4);
            first += a + second;
            second += b + first;
        }
    }
    bool Matches(const unsigned char* stored) const {
        return BigEndian(stored) == first && BigEndian(stored + 4) == second;
    }
};

std::uintmax_t FileSize(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

}  // namespace

std::optional<std::string> NotARegularFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return std::nullopt;
    if (S_ISDIR(status.st_mode)) return "is a directory, not a regular file";
    if (S_ISFIFO(status.st_mode)) return "is a named pipe, not a regular file";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "is a device, not a regular file";
    if (S_ISSOCK(status.st_mode)) return "is a socket, not a regular file";
    return "is not a regular file";
}

bool HasJournalContent(const std::string& path) {
    return FileSize(path + "-wal") > 0 || FileSize(path + "-journal") > 0;
}

std::optional<std::uint64_t> UnreadableLogBytes(const std::string& path) {
    const std::string logPath = path + "-wal";
    // The log is read as plain bytes: SQLite keeps no locks on it, so opening and closing it here
    // cannot disturb a connection of this process.
    std::ifstream log(logPath, std::ios::binary);
    if (!log) return std::nullopt;
    const std::uint64_t size = FileSize(logPath);
    if (size == 0) return std::nullopt;
    std::array<unsigned char, kLogHeader> header{};
    if (size < kLogHeader || !log.read(reinterpret_cast<char*>(header.data()), kLogHeader))
        return size;
    const std::uint32_t magic = BigEndian(header.data());
    const std::uint32_t pageSize = BigEndian(header.data() + 8);
    Checksum sum;
    sum.bigEndian = (magic & 1) != 0;
    sum.Add(header.data(), 24);
    if ((magic & ~1u) != kLogMagic || BigEndian(header.data() + 4) != kLogVersion ||
        pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0 ||
        !sum.Matches(header.data() + 24)) {
        // SQLite leaves out the whole log.
        return size;
    }
    const std::uint64_t frameSize = kFrameHeader + pageSize;
    std::vector<unsigned char> frame(frameSize);
    std::uint64_t committedEnd = kLogHeader;
    std::uint64_t generationEnd = kLogHeader;
    bool chainIntact = true;
    for (std::uint64_t at = kLogHeader; at < size; at += frameSize) {
        const std::uint64_t left = size - at;
        if (left < frameSize) {
            // A frame cut short. Its salts, when there, tell whether it is of this generation or
            // an older one's that a shorter log left behind.
            log.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(left));
            const bool current =
                left < 16 || std::equal(frame.begin() + 8, frame.begin() + 16, header.begin() + 16);
            if (current) generationEnd = size;
            break;
        }
        if (!log.read(reinterpret_cast<char*>(frame.data()),
                      static_cast<std::streamsize>(frameSize))) {
            generationEnd = size;
            break;
        }
        // An older generation's frame: the log was started again over it; nothing after it counts.
        if (!std::equal(frame.begin() + 8, frame.begin() + 16, header.begin() + 16)) break;
        generationEnd = at + frameSize;
        if (!chainIntact) continue;
        sum.Add(frame.data(), 8);
        sum.Add(frame.data() + kFrameHeader, pageSize);
        if (BigEndian(frame.data()) == 0 || !sum.Matches(frame.data() + 16)) {
            chainIntact = false;
            continue;
        }
        if (BigEndian(frame.data() + 4) != 0) committedEnd = at + frameSize;
    }
    if (generationEnd <= committedEnd) return std::nullopt;
    return generationEnd - committedEnd;
}

std::string DamagedLogReason(std::uint64_t bytes) {
    return "the archive's write-ahead log is damaged; the pages in its last " +
           std::to_string(bytes) + " bytes are lost";
}

std::string ImmutableUri(const std::string& path) {
    // A relative path stays relative: the folders above the working one may not be searchable.
    // An absolute one gets an empty authority, so that a path starting "//" is no host name.
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '/' || byte == '-' ||
                           byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xf];
        }
    }
    return uri + "?immutable=1";
}

}  // namespace archive
