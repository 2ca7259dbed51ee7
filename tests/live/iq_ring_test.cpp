// The ring between a live reader and the run: bytes through in order across its wrap, a piece that
// does not fit dropped whole and counted (a run of them as one overrun), the breaks and notes
// handed over where they happened, never a read across a break, and every read's wait bounded.
#include "live/iq_ring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>

namespace {

using live::IqRing;

std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t first) {
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST(IqRing, HandsTheBytesOverInOrderAcrossItsWrap) {
    IqRing ring(16);
    std::vector<std::uint8_t> out(10);
    std::vector<std::uint8_t> got;
    for (std::uint8_t round = 0; round < 5; ++round) {
        ring.Write(Bytes(10, static_cast<std::uint8_t>(10 * round)));
        const IqRing::Piece piece = ring.Read(out, 0);
        EXPECT_FALSE(piece.gap);
        got.insert(got.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(piece.bytes));
    }
    EXPECT_EQ(got, Bytes(50, 0));
    EXPECT_EQ(ring.lostSamples(), 0);
}

TEST(IqRing, DropsWhatDoesNotFitAndSaysWhere) {
    IqRing ring(16);
    ring.Write(Bytes(12, 0));
    ring.Write(Bytes(6, 100));  // does not fit: dropped whole
    ring.Write(Bytes(8, 100));  // nor this: the same overrun
    ring.Write(Bytes(4, 200));  // fits
    ring.Write(Bytes(2, 250));  // full again: a second overrun
    std::vector<std::uint8_t> out(32);
    IqRing::Piece piece = ring.Read(out, 0);
    EXPECT_EQ(piece.bytes, 12u);
    EXPECT_FALSE(piece.gap);
    piece = ring.Read(out, 0);
    EXPECT_TRUE(piece.gap);
    EXPECT_TRUE(piece.firstOverrun);
    EXPECT_EQ(piece.lostSamples, 7);
    ASSERT_EQ(piece.bytes, 4u);
    EXPECT_EQ(out[0], 200);
    piece = ring.Read(out, 0);
    EXPECT_TRUE(piece.gap);
    EXPECT_FALSE(piece.firstOverrun);
    EXPECT_EQ(piece.lostSamples, 1);
    EXPECT_EQ(piece.bytes, 0u);
    EXPECT_EQ(ring.lostSamples(), 8);
    EXPECT_EQ(ring.overruns(), 2);
}

TEST(IqRing, BreaksAndNotesComeWhereTheyHappened) {
    IqRing ring(64);
    ring.Write(Bytes(8, 0));
    ring.MarkGap("dropped; reconnecting");
    ring.Say("reconnected");
    ring.Write(Bytes(6, 8));
    ring.Say("later");
    ring.Close("gone");
    std::vector<std::uint8_t> out(64);
    const struct {
        std::size_t bytes;
        bool gap;
        std::vector<std::string> notes;
        bool closed;
    } expected[] = {{8, false, {}, false},
                    {6, true, {"dropped; reconnecting", "reconnected"}, false},
                    {0, false, {"later"}, true}};
    for (const auto& e : expected) {
        const IqRing::Piece piece = ring.Read(out, 0);
        EXPECT_EQ(piece.bytes, e.bytes);
        EXPECT_EQ(piece.gap, e.gap);
        EXPECT_EQ(piece.lostSamples, 0);
        EXPECT_EQ(piece.notes, e.notes);
        EXPECT_EQ(piece.closed, e.closed);
    }
    EXPECT_EQ(ring.problem(), "gone");
    // Closed, it takes nothing more.
    ring.Write(Bytes(2, 0));
    EXPECT_EQ(ring.Read(out, 0).bytes, 0u);
}

TEST(IqRing, AReadWaitsForTheReaderForABoundedTime) {
    IqRing ring(64);
    std::vector<std::uint8_t> out(64);
    const IqRing::Piece nothing = ring.Read(out, 50);
    EXPECT_EQ(nothing.bytes, 0u);
    EXPECT_FALSE(nothing.closed);
    std::thread writer([&ring] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ring.Write(Bytes(4, 1));
    });
    // Woken by the write, long before the wait's bound.
    const IqRing::Piece piece = ring.Read(out, 20000);
    writer.join();
    EXPECT_EQ(piece.bytes, 4u);
}

}  // namespace
