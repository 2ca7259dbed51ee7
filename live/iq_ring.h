// The hand-over between a live source's reader thread and the run's thread: a bounded ring of the
// source's unsigned 8-bit IQ. The reader never waits for the decoding: a piece that does not fit
// is dropped and counted, and the run learns where samples went missing, as it learns of a
// dropped connection, so that it can end the pages the gap cut.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace live {

class IqRing {
  public:
    explicit IqRing(std::size_t capacityBytes);

    // The reader's side. Write takes whole I/Q pairs, all of them or none.
    void Write(std::span<const std::uint8_t> bytes);
    // The stream breaks here (a dropped connection); the note is for the user, said once.
    void MarkGap(std::string note);
    // A note for the user at this point of the stream, without a break.
    void Say(std::string note);
    // Nothing more will come; `problem` is why, when it is not a stop.
    void Close(std::optional<std::string> problem = std::nullopt);

    struct Piece {
        std::size_t bytes = 0;
        // The stream broke before these bytes; lostSamples of it were dropped (0: unknown).
        bool gap = false;
        std::int64_t lostSamples = 0;
        // The first overrun of the run came before these bytes.
        bool firstOverrun = false;
        std::vector<std::string> notes;
        // Everything has been read and nothing more will come.
        bool closed = false;
    };
    // The run's side: up to out.size() bytes (whole pairs; out.size() even), never across a gap,
    // waiting at most waitMs for something to happen.
    Piece Read(std::span<std::uint8_t> out, int waitMs);

    std::int64_t lostSamples() const;
    // Times the ring was full: a run of dropped pieces counts once.
    std::int64_t overruns() const;
    std::optional<std::string> problem() const;

  private:
    struct Event {
        std::int64_t at = 0;
        bool gap = false;
        std::int64_t lostSamples = 0;
        bool firstOverrun = false;
        std::optional<std::string> note;
    };
    Event& EventHere();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> buffer_;
    // Bytes written and read since the start, each position's byte at [position % size].
    std::int64_t written_ = 0;
    std::int64_t read_ = 0;
    std::deque<Event> events_;
    bool dropping_ = false;
    bool closed_ = false;
    std::optional<std::string> problem_;
    std::int64_t lost_ = 0;
    std::int64_t overruns_ = 0;
};

}  // namespace live
