// The rtl_tcp client against a test-side server on 127.0.0.1: the greeting, our settings as the
// server receives them, a stream of our encoder's IQ in uneven pieces decoded page for page, the
// server's close said; and a server that is not there, is not rtl_tcp or never greets.
#include <gtest/gtest.h>

#include "radio/radio_receiver.h"
#include "radio/rtl_tcp_client.h"
#include "tests/radio/radio_signal.h"
#include "tests/support/fake_rtl_tcp.h"
#include "tests/support/recording_view.h"

namespace {

using FakeRtlTcp = testsupport::FakeRtlTcp;
using testsupport::kRtlTcpGreeting;

TEST(RtlTcp, SendsTheSettingsAndDecodesTheStream) {
    const std::vector<Transmission> traffic = {
        {433925000, 0.0, 0.1, 1200, 0.1, {{1234567, pocsag::Coding::Alphanumeric, "OVER TCP"}}}};
    FakeRtlTcp server;
    server.Serve(kRtlTcpGreeting,
                 iqsignal::Encode(MakeIq(240000, 434000000, 0.003, traffic), "cu8"));
    radio::RtlTcpClient client;
    ASSERT_EQ(client.Connect({"127.0.0.1", server.port}, {434000000, 240000, 40.2, -3}),
              std::nullopt);
    EXPECT_EQ(client.greeting().tunerType, 5u);
    EXPECT_EQ(client.greeting().gainCount, 29u);
    RecordingView view;
    DecoderOptions options;
    ChooseEnhancedAtEveryRate(options);
    HeardPages heard;
    OncePerPage once(heard);
    once.ResetForRun(true);
    radio::RadioReceiver receiver({240000, 434000000, {433925000}}, view, options, once,
                                  FixedClock());
    receiver.ResetForRun();
    std::vector<std::complex<float>> samples(5000);
    // The server hangs up after the stream; each read waits 200 ms at most.
    while (client.open()) receiver.ProcessIq(std::span(samples.data(), client.Read(samples)));
    receiver.EndOfInput();
    server.Join();
    ASSERT_EQ(heard.pages.size(), 1u);
    EXPECT_EQ(heard.pages[0], (HeardPage{433925000, 1234567, "OVER TCP"}));
    EXPECT_EQ(client.problem(),
              "rtl_tcp at 127.0.0.1:" + std::to_string(server.port) + " closed the connection");
    const std::vector<std::uint8_t> expected = {
        0x02, 0x00, 0x03, 0xA9, 0x80,   // 240000 samples per second
        0x05, 0xFF, 0xFF, 0xFF, 0xFD,   // -3 ppm
        0x01, 0x19, 0xDE, 0x50, 0x80,   // 434 MHz
        0x03, 0x00, 0x00, 0x00, 0x01,   // manual gain
        0x04, 0x00, 0x00, 0x01, 0x92,   // 40.2 dB
        0x08, 0x00, 0x00, 0x00, 0x00};  // no digital AGC
    EXPECT_EQ(server.commands, expected);
}

TEST(RtlTcp, SaysWhyItCannotStream) {
    {
        FakeRtlTcp server;
        server.Serve({'H', 'T', 'T', 'P', '/', '1', '.', '1', ' ', '2', '0', '0'}, {});
        radio::RtlTcpClient client;
        EXPECT_EQ(client.Connect({"127.0.0.1", server.port}, {434000000, 240000, {}, 0}),
                  "127.0.0.1:" + std::to_string(server.port) +
                      " is not an rtl_tcp server: its greeting does not start with RTL0");
    }
    {
        FakeRtlTcp server;
        server.Serve({}, {});
        radio::RtlTcpClient client;
        EXPECT_EQ(client.Connect({"127.0.0.1", server.port}, {434000000, 240000, {}, 0}),
                  "rtl_tcp at 127.0.0.1:" + std::to_string(server.port) +
                      " closed the connection before its greeting");
    }
    {
        FakeRtlTcp silent;
        radio::RtlTcpClient client;
        EXPECT_EQ(client.Connect({"127.0.0.1", silent.port}, {434000000, 240000, {}, 0}, 300),
                  "rtl_tcp at 127.0.0.1:" + std::to_string(silent.port) +
                      " sent no greeting within 300 ms");
    }
    std::uint16_t unused = 0;
    {
        FakeRtlTcp closed;  // its port, free again once it is gone
        unused = closed.port;
    }
    radio::RtlTcpClient client;
    EXPECT_EQ(client.Connect({"127.0.0.1", unused}, {434000000, 240000, {}, 0}),
              "cannot connect to rtl_tcp at 127.0.0.1:" + std::to_string(unused) +
                  ": Connection refused");
}

TEST(RtlTcp, Addresses) {
    EXPECT_EQ(radio::ParseRtlTcpAddress("sdr.local")->Text(), "sdr.local:1234");
    EXPECT_EQ(radio::ParseRtlTcpAddress("192.168.1.5:7373")->Text(), "192.168.1.5:7373");
    for (const char* bad : {"", ":1234", "host:", "host:0", "host:65536", "host:12a"})
        EXPECT_EQ(radio::ParseRtlTcpAddress(bad), std::nullopt) << bad;
}

}  // namespace
