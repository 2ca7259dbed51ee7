// The status bar's panel tells the input, whether a run is active and how many pages it has
// received, for file and sound-card runs, with pages counted on another thread.
#include "app/main/run_status.h"

#include <QStatusBar>
#include <QTest>
#include <functional>
#include <thread>

#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

using pocsag::Coding;
using pocsag::Page;

const std::vector<Page> kPages = {
    {.ric = 1234567, .coding = Coding::Alphanumeric, .text = "First"},
    {.ric = 8, .coding = Coding::Numeric, .text = "0123"},
    {.ric = 2097151, .coding = Coding::Alphanumeric, .text = "Third"},
};

QString PanelText(TMain& window) {
    return window.findChild<QLabel*>("Panel4")->text();
}

TEST_F(MainWindowTest, TheStatusBarShowsTheInput) {
    EXPECT_EQ(PanelText(main), "Sound card");
    const struct {
        const char* name;
        std::function<void(TMain&)> choose;
        QString shown;
    } cases[] = {
        {"file input", [](TMain& window) { window.SetFromFile(true); }, "test.wav"},
        {"another file", [](TMain& window) { window.SetWaveFileName("recordings/night.wav"); },
         "night.wav"},
        {"sound card", [](TMain& window) { window.SetFromFile(false); }, "Sound card"},
        {"back to the file", [](TMain& window) { window.SetFromFile(true); }, "night.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.choose(main);
        EXPECT_EQ(PanelText(main), c.shown);
        EXPECT_EQ(main.status().text(), c.shown);
    }
}

TEST_F(MainWindowTest, AFileRunEndsWithItsPageCount) {
    for (const std::size_t count : {std::size_t{3}, std::size_t{1}}) {
        SCOPED_TRACE(count);
        UseWaveFile(
            std::vector<Page>(kPages.begin(), kPages.begin() + static_cast<std::ptrdiff_t>(count)));
        Press();
        EXPECT_EQ(main.status().pages(), static_cast<int>(count));
        EXPECT_EQ(PanelText(main),
                  count == 1 ? "test.wav, 1 page" : QString("test.wav, %1 pages").arg(count));
    }
}

TEST_F(MainWindowTest, ChoosingAnotherInputDropsTheLastRunsPageCount) {
    UseWaveFile(kPages);
    Press();
    ASSERT_EQ(PanelText(main), "test.wav, 3 pages");
    main.SetWaveFileName("recordings/night.wav");
    EXPECT_EQ(PanelText(main), "night.wav");
}

TEST_F(MainWindowTest, ASoundCardRunShowsThatItRunsAndItsPages) {
    Press();
    EXPECT_EQ(PanelText(main), "Sound card \u2013 running, 0 pages");
    // The fake driver decodes on another thread, as the capture thread does.
    std::thread([this] { Record(pocsag::TransmitU8(kPages)); }).join();
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return PanelText(main) == "Sound card \u2013 running, 3 pages"; }));
    Press();
    EXPECT_EQ(PanelText(main), "Sound card, 3 pages");
    // The next run counts from zero.
    Press();
    EXPECT_EQ(PanelText(main), "Sound card \u2013 running, 0 pages");
    Press();
}

TEST(RunStatus, CountsPagesFromAnotherThread) {
    QStatusBar bar;
    RunStatus status(bar);
    status.SetInput("Sound card");
    status.RunStarted();
    std::thread([&status] {
        for (int i = 0; i < 25; ++i) status.Accept(PageRecord{});
    }).join();
    EXPECT_EQ(status.pages(), 25);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return status.text() == "Sound card \u2013 running, 25 pages"; }));
    status.RunEnded();
    EXPECT_EQ(status.text(), "Sound card, 25 pages");
}

}  // namespace
}  // namespace apptest
