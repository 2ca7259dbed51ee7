// libFuzzer entry for the archive reader: any bytes as an archive file (and, when the first byte
// says so, a write-ahead log beside it), read back through ReadArchive and pelorand-cli's listing
// as view lines or JSON records. The first byte: bit 0, a log follows (bytes 1 to 3 give the
// archive file's length, big-endian, the rest is the log); bit 1, JSON; bit 2, only the newest 3.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/archive_list.h"
#include "outputs/archive_reader.h"

namespace {

class QuietReporter final : public ErrorReporter {
  public:
    void ReportError(std::string_view) override {}
};

void Write(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// One folder for the whole fuzzing process, emptied before every input and removed at its end.
class Folder {
  public:
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelorand-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    static const Folder folder;
    const std::filesystem::path archive = folder.path() / "pages.db";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(archive.string() + suffix);
    ++data;
    --size;
    if ((flags & 1) != 0 && size >= 3) {
        std::size_t length = (std::size_t{data[0]} << 16) | (std::size_t{data[1]} << 8) | data[2];
        data += 3;
        size -= 3;
        if (length > size) length = size;
        Write(archive, data, length);
        Write(archive.string() + "-wal", data + length, size - length);
    } else {
        Write(archive, data, size);
    }

    std::size_t pages = 0;
    ArchiveFilter filter;
    if ((flags & 4) != 0) filter.newest = 3;
    ReadArchive(archive.string(), filter, [&](const ArchivedPage&) { ++pages; });

    ArchiveListing listing;
    listing.list = true;
    std::ostringstream out;
    QuietReporter errors;
    ListArchive(archive.string(), listing, (flags & 2) != 0, out, errors);
    return 0;
}
