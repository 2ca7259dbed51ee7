// rtl_tcp read on its own thread and decoded on the run's, against a test-side server on
// 127.0.0.1: a server that drops its client in the middle of a page and takes it back (the cut
// page marked, the pages after the reconnection decoded, the drop said once), and one that sends
// faster than the run decodes into a small ring (samples lost, counted and said, no wrong page
// shown clean).
#include <gtest/gtest.h>

#include <chrono>

#include "live/iq_ring.h"
#include "live/live_radio.h"
#include "live/rtl_tcp_reader.h"
#include "radio/radio_receiver.h"
#include "tests/radio/radio_signal.h"
#include "tests/support/fake_rtl_tcp.h"
#include "tests/support/recording_view.h"

namespace {

using testsupport::FakeRtlTcp;
using testsupport::kRtlTcpGreeting;

constexpr double kRate = 240000;
constexpr std::int64_t kCenter = 434000000;
constexpr std::int64_t kChannel = 433925000;

// One live run: the reader on its thread, the receiver on this one, until `done` holds for the
// pages heard or a minute has passed.
struct LiveRun {
    LiveRun(std::uint16_t port, std::size_t ringBytes) : ring(ringBytes) {
        ChooseEnhancedAtEveryRate(options);
        once.ResetForRun(true);
        reader.emplace(radio::RtlTcpAddress{"127.0.0.1", port},
                       radio::RtlTcpSettings{kCenter, static_cast<std::uint32_t>(kRate), {}, 0},
                       ring);
    }

    void Until(const std::function<bool(const std::vector<HeardPage>&)>& done) {
        radio::RadioReceiver receiver({kRate, kCenter, {kChannel}}, view, options, once,
                                      FixedClock());
        receiver.ResetForRun();
        ASSERT_EQ(reader->Start(), std::nullopt);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        problem = live::RunLiveRadio(
            {ring, receiver, kRate,
             [&] { return done(heard.pages) || std::chrono::steady_clock::now() > deadline; },
             [this](const std::string& text) { said.push_back(text); }});
        reader->Stop();
        receiver.EndOfInput();
    }

    live::IqRing ring;
    std::optional<live::RtlTcpReader> reader;
    RecordingView view;
    DecoderOptions options;
    HeardPages heard;
    OncePerPage once{heard};
    std::vector<std::string> said;
    std::optional<std::string> problem;
};

// However many attempts fail before the server takes the client back, the drop is said once.
TEST(LiveRtlTcp, ADroppedConnectionIsTakenBackAndItsCutPageMarked) {
    const DroppedTraffic traffic = TrafficCutByADrop(kRate, kCenter, kChannel);
    for (const int failedAttempts : {0, 2}) {
        SCOPED_TRACE(std::to_string(failedAttempts) + " attempts fail");
        FakeRtlTcp server;
        server.ServeInTurn(
            kRtlTcpGreeting, {traffic.before, traffic.after},
            {.bytesPerSecond = 4 * kRate, .holdLast = true, .hangUpsBetween = failedAttempts});
        LiveRun run(server.port, static_cast<std::size_t>(4 * kRate));
        run.Until([](const std::vector<HeardPage>& pages) {
            return !pages.empty() && pages.back().ric == 1110003;
        });
        server.Join();
        ASSERT_EQ(run.heard.pages.size(), 3u);
        EXPECT_EQ(run.heard.pages[0], (HeardPage{kChannel, 1110001, "BEFORE THE DROP"}));
        EXPECT_EQ(run.heard.pages[1].ric, 1110002);
        EXPECT_TRUE(run.heard.pages[1].damaged);
        EXPECT_EQ(run.heard.pages[2], (HeardPage{kChannel, 1110003, "AFTER THE DROP"}));
        const std::string where = "rtl_tcp at 127.0.0.1:" + std::to_string(server.port);
        EXPECT_EQ(run.said,
                  (std::vector<std::string>{where + " closed the connection; reconnecting",
                                            "reconnected to " + where}));
        EXPECT_EQ(run.reader->drops(), 1);
        EXPECT_EQ(run.ring.lostSamples(), 0);
        EXPECT_EQ(run.problem, std::nullopt);
        EXPECT_EQ(server.connections, 2 + failedAttempts);
    }
}

TEST(LiveRtlTcp, SamplesTheRunCannotTakeAreCountedAndSaid) {
    std::vector<Transmission> sent;
    for (std::uint32_t i = 0; i < 6; ++i) {
        sent.push_back(
            {kChannel,
             0.0,
             0.1,
             1200,
             0.1 + 1.2 * i,
             {{1200000 + i, pocsag::Coding::Alphanumeric, "PAGE " + std::to_string(i)}}});
    }
    FakeRtlTcp server;
    // As fast as the network goes, into a ring of a fifth of a second.
    server.ServeInTurn(kRtlTcpGreeting,
                       {iqsignal::Encode(MakeIq(kRate, kCenter, 0.003, sent), "cu8")},
                       {.holdLast = true});
    LiveRun run(server.port, static_cast<std::size_t>(2 * kRate / 5));
    // The reader fills the ring far faster than the run empties it: until the loss is said.
    run.Until([&run](const std::vector<HeardPage>&) { return !run.said.empty(); });
    server.Join();
    EXPECT_GT(run.ring.lostSamples(), 0);
    EXPECT_GE(run.ring.overruns(), 1);
    ASSERT_FALSE(run.said.empty());
    EXPECT_EQ(run.said[0],
              "samples lost: the decoding fell behind the input (counted; a summary at the end)");
    for (const HeardPage& page : run.heard.pages) {
        if (page.damaged) continue;
        EXPECT_EQ(page.text, "PAGE " + std::to_string(page.ric - 1200000)) << page.ric;
    }
    const auto summary =
        live::LostSummary(run.ring.lostSamples(), run.ring.overruns(), kRate).value_or("");
    EXPECT_TRUE(
        summary.starts_with("lost " + std::to_string(run.ring.lostSamples()) + " samples of IQ ("))
        << summary;
    EXPECT_TRUE(summary.ends_with(": the decoding fell behind the input")) << summary;
}

}  // namespace
