// Every page into a SQLite archive. The decoder only copies the page into a list; a writer thread
// of the archive's own commits the list in one transaction at least every quarter second (or
// sooner when it grows long), so that decoding never waits on the disk and a page is on disk
// within a second of being shown. Write-ahead log and a busy timeout let two programs write one
// archive at once; the log is checkpointed into the archive at Close, so that the archive file
// alone holds every page between runs. Every value goes in as a bound parameter.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "outputs/archived_page.h"
#include "outputs/sqlite_handle.h"
#include "outputs/station_merge.h"

struct ArchiveSettings {
    std::chrono::milliseconds commitEvery{250};
    // A long run commits as it goes, beside the decoding, rather than all at its end.
    std::size_t batchPages = 1024;
    // How long a write waits for another program's lock before it gives up (and tries again at
    // the next commit).
    std::chrono::milliseconds busyTimeout{5000};
    // While the archive cannot be written, pages wait in memory up to this many; the oldest are
    // kept, later ones dropped and counted.
    std::size_t maxPending = 10000;
    // Set for an archive fed by several stations (outputs/station_merge.h): the same page within
    // this time of a row already written is merged into that row.
    std::optional<std::chrono::milliseconds> mergeWindow;
};

class PageArchive final : public PageSink {
  public:
    // Told (on the writer's thread) when the archive cannot be written: once per run of failures.
    using ErrorHandler = std::function<void(const std::string& reason)>;

    explicit PageArchive(ErrorHandler onError, ArchiveSettings settings = ArchiveSettings());
    PageArchive(const PageArchive&) = delete;
    PageArchive& operator=(const PageArchive&) = delete;
    ~PageArchive() override;

    // Opens (creating when missing) and upgrades the archive, then starts the writer. Returns the
    // reason it cannot be used: not a regular file, not a database, read-only, locked longer than
    // the busy timeout.
    std::optional<std::string> Open(const std::string& path);
    // What the last Open found lost in an archive it could still open: a damaged write-ahead log.
    const std::optional<std::string>& damage() const { return damage_; }
    void Accept(const PageRecord& page) override;
    // The page's row takes the repeat count and the channels, in the page's own commit when it is
    // still waiting, else in the next one.
    void AcceptRepeat(const PageRecord& copy, const PageRepeat& repeat) override;
    // A page read back from elsewhere (a station's record), queued as Accept queues a page.
    void AcceptArchived(ArchivedPage page);
    // Commits what is left, checkpoints the log and stops the writer. Returns the reason when
    // pages could not be written in the end or were dropped, with their numbers.
    std::optional<std::string> Close();

    bool isOpen() const { return writer_.joinable(); }
    // Waits up to `patience` until fewer than maxPending pages wait, so that a producer that must
    // not drop (the collector) can hold back instead. Whether there is room.
    bool WaitForRoom(std::chrono::milliseconds patience);
    // Pages committed so far (merged ones included), and of them those merged into a row.
    std::uint64_t written() const;
    std::uint64_t merged() const;
    // Pages dropped since Open because maxPending were waiting already.
    std::uint64_t dropped() const;
    // Whether the last commit failed: true from before the failure is told until a commit
    // succeeds again, from any thread.
    bool failing() const { return failing_.load(); }

  private:
    void WriterLoop();
    // The reason when the batch could not be committed (and was rolled back).
    std::optional<std::string> WriteBatch(const std::vector<ArchivedPage>& batch,
                                          const std::vector<ArchivedPage>& repeats,
                                          std::uint64_t& merged);
    // Keeps the page for the repeats that may follow it.
    void Remember(const ArchivedPage& page);
    bool Execute(const char* sql);
    bool ExecuteWhileBusy(const char* sql);
    // The log's damage, looked at only while this connection holds the write lock, so that no
    // other writer is halfway through a commit.
    std::optional<std::string> FindDamage(const std::string& path);
    void Checkpoint();

    ErrorHandler onError_;
    ArchiveSettings settings_;
    SqliteDb db_;
    SqliteStatement insert_;
    SqliteStatement repeat_;
    std::optional<StationMerge> merge_;
    std::thread writer_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<ArchivedPage> pending_;
    // The pages lately accepted, newest last, as far back as a repeat may come; and the repeats of
    // pages written already, for the next commit.
    static constexpr std::size_t kRemembered = 4096;
    std::deque<ArchivedPage> recent_;
    std::vector<ArchivedPage> pendingRepeats_;
    std::size_t inFlight_ = 0;  // pages of the batch being written
    std::uint64_t dropped_ = 0;
    bool overflowReported_ = false;
    bool stopping_ = false;
    bool accepting_ = false;  // open, and not closing
    std::uint64_t written_ = 0;
    std::uint64_t merged_ = 0;
    std::condition_variable room_;
    std::atomic<bool> failing_{false};
    std::string lastError_;
    std::optional<std::string> damage_;
};
