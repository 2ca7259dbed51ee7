// Start-up and ending: the three windows once each, the splash screen first, the main window
// once after the splash screen's timer, the debug panel never; closing the main window ends it.
#include "app/main/program.h"

#include <QCheckBox>
#include <QEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

class ShowCounter final : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows;
        return false;
    }
    int shows = 0;
};

class ProgramTest : public ::testing::Test {
  protected:
    WorkingDirectory directory;
    FakeWaveIn driver;
    Program program{driver, FixedClock()};
};

TEST_F(ProgramTest, SplashFirstThenTheMainWindowOnce) {
    ShowCounter counter;
    program.Main.installEventFilter(&counter);
    QSignalSpy due(&program.splash, &Tsplash::mainWindowDue);
    program.Start();
    EXPECT_TRUE(program.splash.isVisible());
    EXPECT_FALSE(program.Main.isVisible());
    EXPECT_FALSE(program.debugpanel.isVisible());

    ASSERT_TRUE(QTest::qWaitFor([&] { return program.Main.isVisible(); }, 10000));
    EXPECT_FALSE(program.splash.isVisible());
    EXPECT_EQ(due.count(), 1);
    EXPECT_EQ(counter.shows, 1);
    EXPECT_FALSE(program.splash.findChild<QTimer*>("Timer1")->isActive());
    EXPECT_FALSE(program.debugpanel.isVisible());
    EXPECT_FALSE(program.debugpanel.fileInput->isChecked());
    EXPECT_EQ(program.Main.findChild<QPushButton*>("onOff")->text(), "&Start");
}

TEST_F(ProgramTest, ClosingTheMainWindowStopsTheRunAndClosesTheSplash) {
    QSignalSpy ended(&program.Main, &TMain::runEnded);
    QSignalSpy splashClosed(&program.splash, &Tsplash::closed);
    program.Main.show();
    program.Main.findChild<QPushButton*>("onOff")->click();
    ASSERT_TRUE(program.Main.runActive());
    program.Main.close();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(splashClosed.count(), 1);
    EXPECT_FALSE(driver.IsOpen());
}

TEST_F(ProgramTest, TheDebugPanelFollowsTheInputChoice) {
    program.Main.findChild<QAction*>("WaveFile1")->trigger();
    EXPECT_TRUE(program.debugpanel.fileInput->isChecked());
    program.Main.findChild<QAction*>("SoundCard1")->trigger();
    EXPECT_FALSE(program.debugpanel.fileInput->isChecked());
    EXPECT_FALSE(program.debugpanel.isVisible());
}

}  // namespace
}  // namespace apptest
