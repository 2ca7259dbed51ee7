// A sound-card run through the scripted driver: buffers complete on another thread, as they do
// on the capture layer's, and the lines reach Memo1 through the GUI thread in their order.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <thread>

#include "decoder/page_format.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

using pocsag::Coding;
using pocsag::Page;

std::vector<Page> ManyPages(int count) {
    std::vector<Page> pages;
    for (int i = 0; i < count; ++i) {
        pages.push_back(
            {.ric = static_cast<std::uint32_t>(1000 + 8 * i),
             .coding = i % 2 ? Coding::Numeric : Coding::Alphanumeric,
             .text = i % 2 ? std::to_string(100000 + i) : "Page number " + std::to_string(i)});
    }
    return pages;
}

TEST_F(MainWindowTest, LinesFromTheCaptureThreadArriveInOrder) {
    const auto pages = ManyPages(12);
    Press();
    ASSERT_TRUE(driver.IsStarted());
    std::thread capture([this, &pages] { Record(pocsag::TransmitU8(pages)); });
    capture.join();
    const auto expected = ExpectedLines(pages);
    EXPECT_TRUE(QTest::qWaitFor([&] { return MemoLines(main).size() >= expected.size(); }));
    EXPECT_EQ(MemoLines(main), expected);
    EXPECT_GT(Control<QProgressBar>("ProgressBar1")->value(), 0);
    Press();
    EXPECT_EQ(ReadFile("pelorand.log"), ExpectedLog(pages));
}

TEST_F(MainWindowTest, ASoundCardRunAfterAFileRunRecordsInTheCaptureFormat) {
    const std::vector<Page> pages = {{.ric = 1200, .text = "from a 22050 file"}};
    WriteWave("test.wav", pocsag::TransmitU8(pages, {.sampleRate = 22050}), 22050);
    main.SetFromFile(true);
    Press();
    ASSERT_EQ(MemoLines(main), ExpectedLines(pages));

    main.SetFromFile(false);
    Press();
    ASSERT_TRUE(driver.IsStarted());
    std::thread([this, &pages] { Record(pocsag::TransmitU8(pages)); }).join();
    Press();
    auto expected = ExpectedLines(pages);
    const auto live = ExpectedLines(pages);
    expected.insert(expected.end(), live.begin(), live.end());
    EXPECT_TRUE(QTest::qWaitFor([&] { return MemoLines(main).size() >= expected.size(); }));
    EXPECT_EQ(MemoLines(main), expected);
}

TEST_F(MainWindowTest, OptionsChangedDuringARunApplyFromTheNextCodeword) {
    const std::vector<Page> first = {{.ric = 40, .coding = Coding::Numeric, .text = "111"},
                                     {.ric = 48, .text = "alpha one"}};
    const std::vector<Page> second = {{.ric = 56, .coding = Coding::Numeric, .text = "222"},
                                      {.ric = 64, .text = "alpha two"}};
    Press();
    std::thread([this, &first] { Record(pocsag::TransmitU8(first)); }).join();
    Control<QCheckBox>("ChkNum")->click();
    std::thread([this, &second] { Record(pocsag::TransmitU8(second)); }).join();
    Press();
    // The preamble is reported once per run; the second transmission only adds its pages.
    auto expected = ExpectedLines(first);
    const auto later = ExpectedLines(second, false, true);
    expected.insert(expected.end(), later.begin() + 2, later.end());
    EXPECT_TRUE(QTest::qWaitFor([&] { return MemoLines(main).size() >= expected.size(); }));
    EXPECT_EQ(MemoLines(main), expected);
}

TEST_F(MainWindowTest, StopWhileBuffersArriveLogsEveryPageItShows) {
    const auto samples = pocsag::TransmitU8(ManyPages(40));
    Press();
    std::atomic<bool> done{false};
    std::thread capture([this, &samples, &done] {
        Record(samples);
        done = true;
    });
    // Stop while the capture thread is still delivering: after the first page has shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return MemoLines(main).size() > 6 || done; }));
    Press();
    capture.join();
    QCoreApplication::sendPostedEvents();  // the lines the capture thread posted
    const auto lines = MemoLines(main);
    const auto shown = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("RIC=") != std::string::npos;
    });
    const std::string log = ReadFile("pelorand.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), shown);
    EXPECT_TRUE(log.empty() || log.ends_with("\r\n"));
    EXPECT_EQ(main.devState(), TAudioDev::kIdle);
}

// With enhanced decoding, Stop is the end of the input: the page still open is shown, clean when
// its last codeword came whole, marked when the Stop cut it; the log has it too.
TEST_F(MainWindowTest, StopShowsThePageStillOpenWithEnhancedDecoding) {
    const Page page = {.ric = 1234567, .text = "open at the Stop"};
    std::vector<std::uint32_t> words = pocsag::Batches({page});
    while (words.back() == pocsag::kIdle) words.pop_back();
    // Only an idle codeword after the page shows where it ended; stopped before one, its message
    // may have gone on.
    struct Case {
        const char* name;
        bool idleAfter;
        std::size_t cutBits;  // of the last codeword
        bool marked;
    };
    const auto ricLines = [this] {
        std::vector<std::string> found;
        for (const std::string& line : MemoLines(main)) {
            if (line.find("RIC=") != std::string::npos) found.push_back(line);
        }
        return found;
    };
    main.findChild<QAction*>("Enhanced1")->trigger();
    for (const Case c : {Case{"after an idle codeword", true, 0, false},
                         Case{"after its last codeword", false, 0, true},
                         Case{"in its last codeword", false, 12, true}}) {
        SCOPED_TRACE(c.name);
        auto sent = words;
        if (c.idleAfter) sent.push_back(pocsag::kIdle);
        auto bits = pocsag::TransmissionBits(sent);
        bits.resize(bits.size() - c.cutBits);
        auto samples = pocsag::RenderU8(bits, {.tailSamples = 0});
        // Whole capture buffers, the signal in the last sample of the last one: no silence after
        // it.
        constexpr auto kBuffer = static_cast<std::size_t>(capture::kBufferSize);
        samples.insert(samples.begin(), (kBuffer - samples.size() % kBuffer) % kBuffer, 128);
        const std::size_t earlier = ricLines().size();
        Press();
        Record(samples);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(ricLines().size(), earlier);
        Press();
        const std::string ricLine = "Alphanummeric  RIC=1234567" +
                                    (c.marked ? "  " + std::string(kDamagedMark) : std::string());
        EXPECT_TRUE(QTest::qWaitFor([&] { return ricLines().size() > earlier; }));
        const auto after = ricLines();
        ASSERT_EQ(after.size(), earlier + 1);
        EXPECT_EQ(after.back(), ricLine);
        const std::string log = ReadFile("pelorand.log");
        EXPECT_NE(log.find(ricLine), std::string::npos) << log;
        if (!c.marked) {
            EXPECT_NE(log.find(ricLine + "  Data: " + page.text + "\r\n"), std::string::npos)
                << log;
        }
    }
}

}  // namespace
}  // namespace apptest
