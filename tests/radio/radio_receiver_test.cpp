// The radio from IQ to pages: transmissions from our encoder on several channels at once, each
// decoded page for page on its own channel and tagged with its frequency.
#include "radio/radio_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/radio/radio_signal.h"
#include "tests/support/recording_view.h"

namespace {

using pocsag::Coding;

// The enhanced decoder, as the radio runs by default; once-per-page in front of the pages.
struct RadioRun {
    RecordingView view;
    DecoderOptions options;
    HeardPages heard;
    OncePerPage once{heard};

    RadioRun() { ChooseEnhancedAtEveryRate(options); }

    std::vector<HeardPage> Decode(const radio::RadioTuning& tuning,
                                  const std::vector<std::complex<float>>& iq,
                                  radio::RadioReceiver** kept = nullptr) {
        receiver =
            std::make_unique<radio::RadioReceiver>(tuning, view, options, once, FixedClock());
        once.ResetForRun(true);
        receiver->ResetForRun();
        // Blocks of an odd size, as a file's reads would not line up with the channeliser's.
        constexpr std::size_t kRead = 10007;
        for (std::size_t at = 0; at < iq.size(); at += kRead)
            receiver->ProcessIq(std::span(iq).subspan(at, std::min(kRead, iq.size() - at)));
        receiver->EndOfInput();
        if (kept) *kept = receiver.get();
        return heard.pages;
    }

    std::unique_ptr<radio::RadioReceiver> receiver;
};

std::vector<HeardPage> Expected(const std::vector<Transmission>& transmissions) {
    std::vector<HeardPage> expected;
    for (const Transmission& t : transmissions) {
        for (const pocsag::Page& page : t.pages)
            expected.push_back({t.channelHz, static_cast<std::int32_t>(page.ric), page.text});
    }
    return expected;
}

void SortPages(std::vector<HeardPage>& pages) {
    std::sort(pages.begin(), pages.end(), [](const HeardPage& a, const HeardPage& b) {
        return std::tie(a.frequencyHz, a.ric, a.text) < std::tie(b.frequencyHz, b.ric, b.text);
    });
}

struct ChannelCase {
    const char* name;
    double sampleRate;
    std::int64_t centerHz;
    double noiseSigma;
    std::vector<Transmission> transmissions;
    // Channels watched beyond the transmissions' own, which must stay silent.
    std::vector<std::int64_t> quiet;
};

class ChannelTable : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelTable, EveryChannelGetsItsOwnPagesTaggedWithItsFrequency) {
    const ChannelCase& c = GetParam();
    radio::RadioTuning tuning{c.sampleRate, c.centerHz, c.quiet};
    for (const Transmission& t : c.transmissions) tuning.channelsHz.push_back(t.channelHz);
    RadioRun run;
    std::vector<HeardPage> heard =
        run.Decode(tuning, MakeIq(c.sampleRate, c.centerHz, c.noiseSigma, c.transmissions));
    std::vector<HeardPage> expected = Expected(c.transmissions);
    SortPages(heard);
    SortPages(expected);
    EXPECT_EQ(heard, expected);
}

const std::vector<pocsag::Page> kPagesA = {
    {1234567, Coding::Alphanumeric, "CHANNEL A: PUMP 3 FAILED"},
    {1234568, Coding::Numeric, "0123456789"}};
const std::vector<pocsag::Page> kPagesB = {{200000, Coding::Alphanumeric, "B at 512 bit/s"}};
const std::vector<pocsag::Page> kPagesC = {{77, Coding::Numeric, "555 1234"},
                                           {78, Coding::Alphanumeric, "C runs at 2400"}};
const std::vector<pocsag::Page> kPagesD = {{999999, Coding::Alphanumeric, "the strong neighbour"}};

INSTANTIATE_TEST_SUITE_P(
    Radio, ChannelTable,
    ::testing::Values(
        // Four channels at three bit rates and levels 30 dB apart; one 12.5 kHz off the 25 kHz
        // grid, one with a 3 kHz tuning error, one a strong neighbour 25 kHz from a weak one.
        ChannelCase{"FourChannels",
                    1.2e6,
                    466000000,
                    0.003,
                    {{466025000, 0.0, 0.02, 1200, 0.1, kPagesA},
                     {466287500, 0.0, 0.05, 512, 0.2, kPagesB},
                     {465600000, 3000.0, 0.3, 2400, 0.3, kPagesC},
                     {466050000, 0.0, 0.6, 1200, 0.15, kPagesD}},
                    {466075000, 465500000}},
        // A channel anywhere, not on a raster, and one with a tuning error the other way.
        ChannelCase{"OffGridAndLowRate",
                    250000,
                    152000000,
                    0.002,
                    {{152012345, 0.0, 0.1, 1200, 0.2, kPagesA},
                     {151940000, -2500.0, 0.1, 512, 0.1, kPagesB}},
                    {151975000}},
        // What rtl_sdr gives at its usual rate, noise well above the quantisation's.
        ChannelCase{"DongleRate",
                    2.4e6,
                    439987500,
                    0.01,
                    {{439000000, 1500.0, 0.1, 2400, 0.1, kPagesC},
                     {440975000, 0.0, 0.1, 1200, 0.2, kPagesA}},
                    {440000000}},
        // A 12.5 kHz raster: neighbours hear each other's carrier, a page is shown on its own
        // channel only, and two neighbours sending at once are both decoded.
        ChannelCase{"HalfRaster",
                    240000,
                    152000000,
                    0.002,
                    {{152000000, 2000.0, 0.1, 1200, 0.1, kPagesA},
                     {152012500, 0.0, 0.1, 2400, 0.3, kPagesC},
                     {152050000, -2000.0, 0.1, 512, 0.2, kPagesB}},
                    {151987500, 152025000, 152037500, 152062500}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RadioReceiver, ChannelsWithoutACarrierAreNotDecoded) {
    const double rate = 2.4e6;
    const std::int64_t center = 466000000;
    radio::RadioTuning tuning{rate, center, {}};
    for (std::int64_t f = center - 1175000; f <= center + 1175000; f += 25000)
        tuning.channelsHz.push_back(f);
    const std::vector<Transmission> transmissions = {{466100000, 0.0, 0.1, 1200, 0.1, kPagesA}};
    RadioRun run;
    radio::RadioReceiver* receiver = nullptr;
    std::vector<HeardPage> heard =
        run.Decode(tuning, MakeIq(rate, center, 0.01, transmissions), &receiver);
    EXPECT_EQ(heard, Expected(transmissions));
    // One channel of 95 carries a transmission for part of the capture; its neighbours hear the
    // hard-keyed test signal's splatter 38 dB above the noise, the other 92 only noise.
    EXPECT_LT(receiver->blocksDecoded() * 20, receiver->blocksSkipped());
}

// A band with a carrier on every channel, weak ones 20 dB under their hard-keyed neighbours: the
// weak channels' carriers are still told from the noise, so that their transmissions are decoded
// whole, not in pieces glued together into pages that were never sent. Every page arrives clean
// on its own channel and nothing else is shown clean.
TEST(RadioReceiver, AFullBandStillHearsItsWeakChannelsWhole) {
    const double rate = 240000;
    const std::int64_t center = 466000000;
    constexpr double kRates[] = {512, 1200, 2400};
    std::vector<Transmission> transmissions;
    radio::RadioTuning tuning{rate, center, {}};
    for (int k = -4; k <= 4; ++k) {
        const std::int64_t channel = center + k * 25000;
        const auto i = static_cast<std::size_t>(k + 4);
        std::vector<pocsag::Page> pages;
        for (std::uint32_t p = 0; p < 3; ++p) {
            pages.push_back({static_cast<std::uint32_t>(100000 + i * 10 + p), Coding::Alphanumeric,
                             "CH " + std::to_string(channel) + " PAGE " + std::to_string(p)});
        }
        transmissions.push_back({channel, static_cast<double>(static_cast<int>(i % 5) - 2) * 1000.0,
                                 i % 2 == 0 ? 0.05 : 0.005, kRates[i % 3],
                                 0.1 + 0.05 * static_cast<double>(i), pages});
        tuning.channelsHz.push_back(channel);
    }
    RadioRun run;
    // The noise of a 2.4 MS/s dongle's band, in this tenth of it.
    std::vector<HeardPage> heard = run.Decode(tuning, MakeIq(rate, center, 0.0013, transmissions));
    std::erase_if(heard, [](const HeardPage& page) { return page.damaged; });
    std::vector<HeardPage> expected = Expected(transmissions);
    SortPages(heard);
    SortPages(expected);
    EXPECT_EQ(heard, expected);
}

TEST(RadioReceiver, PagesHaveTheirPlaceInTheRecording) {
    const std::vector<Transmission> transmissions = {{100000000, 0.0, 0.2, 2400, 1.0, kPagesC}};
    RadioRun run;
    const std::vector<HeardPage> heard = run.Decode(
        {240000, 100000000, {100000000}}, MakeIq(240000, 100000000, 0.001, transmissions));
    ASSERT_EQ(heard.size(), 2u);
    // Preamble and one batch at 2400 bit/s take under half a second from the carrier's start.
    for (const HeardPage& page : heard) {
        EXPECT_GT(page.position, 1.2);
        EXPECT_LT(page.position, 2.0);
    }
}

}  // namespace
