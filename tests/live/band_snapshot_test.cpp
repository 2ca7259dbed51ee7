// The band as the window's spectrum strip is given it: the channeliser's power across the band,
// lowest frequency first; each channel in its place, lit while its carrier is up and dark again
// once it has fallen; taken a few times a second of IQ, whatever the block size; gone before the
// next run.
#include "live/band_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "radio/fast_channelizer.h"
#include "radio/radio_receiver.h"
#include "tests/radio/radio_signal.h"
#include "tests/support/recording_view.h"

namespace {

constexpr double kRate = 240000;
constexpr std::int64_t kCenter = 434000000;
constexpr std::int64_t kLow = 433925000;
constexpr std::int64_t kHigh = 434050000;

TEST(BandPower, TheLowestFrequencyComesFirst) {
    for (const double toneHz : {-90000.0, -20000.0, 0.0, 50000.0, 100000.0}) {
        SCOPED_TRACE(toneHz);
        radio::FastChannelizer channelizer(kRate);
        std::vector<std::complex<float>> tone(channelizer.hop());
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = std::polar(0.5f, static_cast<float>(2.0 * std::numbers::pi * toneHz *
                                                          static_cast<double>(i) / kRate));
        channelizer.Transform(tone);
        for (const std::size_t columns : {std::size_t{64}, std::size_t{256}, std::size_t{1000}}) {
            std::vector<float> band(columns);
            channelizer.BandPower(band);
            const auto peak =
                static_cast<double>(std::max_element(band.begin(), band.end()) - band.begin());
            const double expected = (0.5 + toneHz / kRate) * static_cast<double>(columns);
            EXPECT_NEAR(peak, expected, 1.0 + static_cast<double>(columns) / 128.0) << columns;
        }
    }
}

class NoPages final : public PageSink {
  public:
    void Accept(const PageRecord&) override {}
};

TEST(BandSnapshot, ChannelsInTheirPlacesLitWhileTheirCarrierIsUp) {
    const std::vector<Transmission> sent = {
        {kLow, 0.0, 0.1, 1200, 0.5, {{1400001, pocsag::Coding::Alphanumeric, "LIT"}}}};
    const std::vector<std::complex<float>> iq = MakeIq(kRate, kCenter, 0.003, sent);
    RecordingView view;
    DecoderOptions options;
    ChooseEnhancedAtEveryRate(options);
    NoPages pages;
    radio::RadioReceiver receiver({kRate, kCenter, {kLow, kHigh}}, view, options, pages,
                                  FixedClock());
    live::BandSnapshot snapshot(128);
    receiver.SetBlockObserver(&snapshot);
    receiver.ResetForRun();
    EXPECT_EQ(snapshot.Latest().serial, 0u);
    EXPECT_TRUE(snapshot.Latest().powerDb.empty());

    // Fed a tenth of a second at a time, in odd pieces.
    bool litOnce = false;
    bool highEverLit = false;
    std::uint64_t lastSerial = 0;
    const auto tenth = static_cast<std::size_t>(kRate / 10);
    for (std::size_t at = 0; at < iq.size(); at += tenth) {
        const std::size_t end = std::min(iq.size(), at + tenth);
        const std::size_t first = std::min<std::size_t>(777, end - at);
        receiver.ProcessIq(std::span(iq).subspan(at, first));
        receiver.ProcessIq(std::span(iq).subspan(at + first, end - at - first));
        const live::Band band = snapshot.Latest();
        if (band.serial == lastSerial) continue;
        lastSerial = band.serial;
        ASSERT_EQ(band.channelsHz, (std::vector<std::int64_t>{kLow, kHigh}));
        ASSERT_EQ(band.powerDb.size(), 128u);
        EXPECT_NEAR(band.channelPlaces[0], 0.5 - 75000.0 / kRate, 1e-9);
        EXPECT_NEAR(band.channelPlaces[1], 0.5 + 50000.0 / kRate, 1e-9);
        EXPECT_NEAR(band.channelWidth, 19000.0 / kRate, 1e-9);
        highEverLit = highEverLit || band.carrying[1];
        const double seconds = static_cast<double>(end) / kRate;
        // Well inside the transmission: lit, and the band's strongest column is the channel's.
        if (seconds > 0.7 && seconds < 1.0) {
            litOnce = true;
            EXPECT_TRUE(band.carrying[0]) << seconds;
            const auto peak =
                std::max_element(band.powerDb.begin(), band.powerDb.end()) - band.powerDb.begin();
            EXPECT_NEAR(static_cast<double>(peak) / 128.0, band.channelPlaces[0],
                        band.channelWidth / 2)
                << seconds;
        }
        // Before the carrier: dark.
        if (seconds < 0.45) {
            EXPECT_FALSE(band.carrying[0]) << seconds;
        }
    }
    EXPECT_TRUE(litOnce);
    EXPECT_FALSE(highEverLit);
    // The carrier fell 0.8 s before the end, the hang is half a second: dark again.
    EXPECT_FALSE(snapshot.Latest().carrying[0]);
    // About five a second of IQ.
    const double seconds = static_cast<double>(iq.size()) / kRate;
    EXPECT_NEAR(static_cast<double>(snapshot.Latest().serial), 5.0 * seconds, 2.0);
    // Before the next run the last one's band goes.
    snapshot.Reset();
    EXPECT_EQ(snapshot.Latest().serial, 0u);
    EXPECT_TRUE(snapshot.Latest().powerDb.empty());
    EXPECT_TRUE(snapshot.Latest().channelsHz.empty());
}

}  // namespace
