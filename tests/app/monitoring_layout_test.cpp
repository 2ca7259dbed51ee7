// View > Monitoring layout and View > Dark palette: the classic window is the default; the
// monitoring layout makes the pages table the main view, with the classic controls, level bar and
// view as a panel beside it and the indicators in view; turned off, every control is back where it
// was and the window at the place and size it had; Ctrl+F searches the table; an alert rule's
// highlight shows in the table and the panel's view; both choices are remembered.
#include "app/main/monitoring_layout.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <fstream>
#include <map>
#include <string>

#include "app/alerts/window_alerts.h"
#include "app/base/palette_choice.h"
#include "app/base/window_place.h"
#include "app/pages/pages_model.h"
#include "app/pages/pages_window.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

bool InStatusBar(const QWidget& widget) {
    for (const QWidget* up = widget.parentWidget(); up != nullptr; up = up->parentWidget())
        if (up->objectName() == "StatusBar1") return true;
    return false;
}

// Every named control's place and size in the window; in the status bar only the bar, whose
// panels move with what a run writes into them.
std::map<std::string, QRect> Places(const QWidget& window) {
    std::map<std::string, QRect> places;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty() || widget->isWindow() || InStatusBar(*widget)) continue;
        places[widget->objectName().toStdString()] =
            QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    }
    return places;
}

// Waits (bounded) for the window's frame, title and all, to be there: a window's place and size
// can reach it through the platform's events.
bool WaitForFrame(const QWidget& window, const QRect& frame) {
    return QTest::qWaitFor([&] { return window.frameGeometry() == frame; }, 5000);
}

std::string Describe(const QRect& frame) {
    return std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " " +
           std::to_string(frame.width()) + "x" + std::to_string(frame.height());
}

class MonitoringLayoutTest : public MainWindowTest {
  protected:
    void SetUp() override {
        main.show();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    }
    void TearDown() override { ApplyPalette(PaletteChoice::kFollowDesktop); }
    MonitoringLayout& layout() { return main.monitoring(); }
};

TEST_F(MonitoringLayoutTest, TheTableIsTheMainViewAndTheClassicWindowComesBackUnchanged) {
    EXPECT_FALSE(layout().on());
    EXPECT_FALSE(layout().Monitoring1->isChecked());
    EXPECT_FALSE(layout().Find1->isEnabled());
    EXPECT_TRUE(layout().Find1->shortcut().isEmpty());
    EXPECT_EQ(main.centralWidget()->objectName(), "client");
    const std::map<std::string, QRect> classic = Places(main);
    const QSize classicSize = main.size();

    layout().Monitoring1->trigger();
    ASSERT_TRUE(layout().on());
    auto* splitter = qobject_cast<QSplitter*>(main.centralWidget());
    ASSERT_NE(splitter, nullptr);
    PagesWindow* table = layout().table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(splitter->widget(0), table);
    EXPECT_EQ(splitter->widget(1)->objectName(), "client");
    // Larger, and still on the screen.
    const QRect room = main.screen()->availableGeometry();
    EXPECT_EQ(main.frameGeometry().size(), MonitoringLayout::kSize.boundedTo(room.size()));
    EXPECT_TRUE(room.contains(main.frameGeometry())) << room.width() << "x" << room.height();
    QTest::qWait(0);
    // The table beside the panel; the level bar, the view and the Start button in view.
    EXPECT_GT(table->width(), 300);
    for (const char* name : {"ProgressBar1", "Memo1", "onOff"})
        EXPECT_TRUE(Control(name)->isVisible()) << name;
    // The view follows its panel's height.
    EXPECT_EQ(Control("Memo1")->geometry().bottom(), splitter->widget(1)->height() - 4);

    // A run's pages reach the table, as they reach the view.
    UseWaveFile(kOutputPages);
    Press();
    EXPECT_EQ(table->ShownPages().size(), kOutputPages.size());
    EXPECT_EQ(MemoLines(main), ExpectedLines(kOutputPages));
    EXPECT_TRUE(Control("ArchiveIndicator")->isVisible());

    // Ctrl+F: the filter box takes the keyboard, and typing filters.
    EXPECT_TRUE(layout().Find1->isEnabled());
    EXPECT_EQ(layout().Find1->shortcut(), QKeySequence(QKeySequence::Find));
    Control("Memo1")->setFocus();
    QTest::keyClick(&main, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(table->filterBox().hasFocus());
    QTest::keyClicks(&table->filterBox(), "fire");
    EXPECT_EQ(table->ShownPages().size(), 1u);

    layout().Monitoring1->trigger();
    EXPECT_FALSE(layout().on());
    EXPECT_EQ(layout().table(), nullptr);
    EXPECT_EQ(main.centralWidget()->objectName(), "client");
    QTest::qWait(0);
    EXPECT_EQ(main.size(), classicSize);
    EXPECT_EQ(Places(main), classic);
    EXPECT_FALSE(layout().Find1->isEnabled());
    EXPECT_TRUE(layout().Find1->shortcut().isEmpty());
}

TEST_F(MonitoringLayoutTest, TurnedOffTheWindowIsBackAtItsPlaceAndSize) {
    // A classic window the user moved and sized.
    main.move(31, 47);
    SetOuterSize(main, {500, 400});
    const QRect classic(31, 47, 500, 400);
    ASSERT_TRUE(WaitForFrame(main, classic)) << Describe(main.frameGeometry());

    layout().Monitoring1->trigger();
    ASSERT_TRUE(layout().on());
    ASSERT_NE(main.frameGeometry(), classic);
    // The layout's window moved and sized in its turn.
    main.move(5, 9);
    SetOuterSize(main, {700, 520});
    ASSERT_TRUE(WaitForFrame(main, QRect(5, 9, 700, 520))) << Describe(main.frameGeometry());

    layout().Monitoring1->trigger();
    ASSERT_FALSE(layout().on());
    EXPECT_TRUE(WaitForFrame(main, classic)) << Describe(main.frameGeometry());
    // The view follows the window it is back in.
    EXPECT_EQ(Control("Memo1")->size(), classic.size() - TMain::kViewMargin);

    // Again, from where the first turn left it: each turn gives back its own place.
    main.move(60, 20);
    ASSERT_TRUE(WaitForFrame(main, QRect(60, 20, 500, 400))) << Describe(main.frameGeometry());
    layout().Monitoring1->trigger();
    layout().Monitoring1->trigger();
    EXPECT_TRUE(WaitForFrame(main, QRect(60, 20, 500, 400))) << Describe(main.frameGeometry());

    // Maximised in the layout, as a screen left running all day is: the classic window is not.
    layout().Monitoring1->trigger();
    main.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([this] { return main.isMaximized(); }, 5000));
    layout().Monitoring1->trigger();
    EXPECT_TRUE(WaitForFrame(main, QRect(60, 20, 500, 400))) << Describe(main.frameGeometry());
    EXPECT_FALSE(main.isMaximized());
}

// A window that started in the layout has no classic place of its own: turned off, it is the
// classic window at its designed size, centred as at a first start.
TEST_F(MonitoringLayoutTest, StartedInTheLayoutTurnedOffTheWindowHasItsDesignedSize) {
    layout().Monitoring1->trigger();
    // Its frame in the layout is what the next start finds.
    main.close();

    TMain next(debugpanel, driver, FixedClock());
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    ASSERT_TRUE(next.monitoring().on());
    const QRect room = next.screen()->availableGeometry();
    const QSize designed = TMain::kDesignedSize;
    const QRect centred(room.x() + (room.width() - designed.width()) / 2,
                        room.y() + (room.height() - designed.height()) / 2, designed.width(),
                        designed.height());
    ASSERT_NE(next.frameGeometry().size(), designed);
    next.monitoring().Monitoring1->trigger();
    ASSERT_FALSE(next.monitoring().on());
    EXPECT_TRUE(WaitForFrame(next, centred)) << Describe(next.frameGeometry());
    EXPECT_TRUE(room.contains(next.frameGeometry()));
    next.close();
}

// A page an alert rule highlights: its row in the layout's table and its lines in the panel's
// view on the rule's colour, and only those.
TEST_F(MonitoringLayoutTest, AnAlertHighlightShowsInTheTableAndTheView) {
    // The rules file sits beside the settings, which outlive the test: it goes whatever happens.
    const struct RulesFile {
        QString path = WindowAlerts::DefaultRulesPath();
        ~RulesFile() { QFile::remove(path); }
    } rules;
    // The settings folder is made with the first setting written; the test may come first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(rules.path).absolutePath()));
    {
        std::ofstream file(rules.path.toStdString());
        file << R"({"rules":[
        {"name":"Fire","match":{"text":"fire"},"actions":{"highlight":"#ff8080"}}]})";
        ASSERT_TRUE(file.good());
    }
    const QColor colour("#ff8080");
    {
        TMain window(debugpanel, driver, FixedClock());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.monitoring().Monitoring1->trigger();
        ASSERT_TRUE(window.monitoring().on());
        WriteWave("test.wav", pocsag::TransmitU8(kOutputPages));
        window.SetFromFile(true);
        window.findChild<QPushButton*>("onOff")->click();
        ASSERT_TRUE(WaitForFileRunEnd(window));

        PagesWindow* table = window.monitoring().table();
        ASSERT_NE(table, nullptr);
        const QAbstractItemModel* shown = table->table().model();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->rowCount(), static_cast<int>(kOutputPages.size()));
        int marked = 0;
        for (int row = 0; row < shown->rowCount(); ++row) {
            const bool fire =
                shown->data(shown->index(row, PagesModel::kRic)).toString() == "1234567";
            marked += fire ? 1 : 0;
            for (int column = 0; column < shown->columnCount(); ++column) {
                const QVariant background =
                    shown->data(shown->index(row, column), Qt::BackgroundRole);
                SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
                if (fire) {
                    EXPECT_EQ(background.value<QColor>(), colour);
                } else {
                    EXPECT_FALSE(background.isValid());
                }
            }
        }
        EXPECT_EQ(marked, 1);

        // The view: the page's lines on the colour, the other pages' lines and the reception
        // line without one.
        const auto* memo = window.findChild<QPlainTextEdit*>("Memo1");
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(MemoLines(window), ExpectedLines(kOutputPages));
        int markedLines = 0;
        for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
            const bool onColour = block.blockFormat().hasProperty(QTextFormat::BackgroundBrush) &&
                                  block.blockFormat().background().color() == colour;
            markedLines += onColour ? 1 : 0;
            if (block.text().contains("FIRE at station 3")) {
                EXPECT_TRUE(onColour);
            }
            if (block.text().contains("test call")) {
                EXPECT_FALSE(onColour);
            }
        }
        EXPECT_GT(markedLines, 0);
        EXPECT_LE(markedLines, 4);
        window.close();
    }
}

TEST_F(MonitoringLayoutTest, TheLayoutIsRememberedForTheNextStart) {
    layout().Monitoring1->trigger();
    {
        // A window that ends in the layout, with pages in its table.
        TMain first(debugpanel, driver, FixedClock());
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        ASSERT_TRUE(first.monitoring().on());
        first.pages().model().Add({ArchivedPage()});
        EXPECT_EQ(first.monitoring().table()->ShownPages().size(), 1u);
    }
    {
        TMain next(debugpanel, driver, FixedClock());
        EXPECT_FALSE(next.monitoring().on());  // not before the window shows
        next.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
        EXPECT_TRUE(next.monitoring().on());
        EXPECT_TRUE(next.monitoring().Monitoring1->isChecked());
        next.monitoring().Monitoring1->trigger();
        next.close();
    }
    TMain last(debugpanel, driver, FixedClock());
    last.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&last));
    EXPECT_FALSE(last.monitoring().on());
    last.close();
}

TEST_F(MonitoringLayoutTest, ThePaletteFollowsTheDesktopOrIsChosenAndRemembered) {
    const QPalette desktop = QApplication::palette();
    EXPECT_TRUE(layout().PaletteDesktop1->isChecked());
    const struct {
        QAction* MonitoringLayout::*action;
        QColor window;
    } cases[] = {
        {&MonitoringLayout::PaletteDark1, DarkPalette().color(QPalette::Window)},
        {&MonitoringLayout::PaletteLight1, LightPalette().color(QPalette::Window)},
        {&MonitoringLayout::PaletteDesktop1, desktop.color(QPalette::Window)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.name().toStdString());
        (layout().*c.action)->trigger();
        QTest::qWait(0);
        EXPECT_TRUE((layout().*c.action)->isChecked());
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), c.window);
        EXPECT_EQ(main.palette().color(QPalette::Window), c.window);
        EXPECT_EQ(Control<QPlainTextEdit>("Memo1")->palette().color(QPalette::Base),
                  QApplication::palette().color(QPalette::Base));
    }
    EXPECT_EQ(QApplication::palette().color(QPalette::Text), desktop.color(QPalette::Text));
    EXPECT_LT(DarkPalette().color(QPalette::Window).lightness(), 80);
    EXPECT_GT(DarkPalette().color(QPalette::Text).lightness(), 180);

    // Dark is kept for the next start, and given at its first show.
    layout().PaletteDark1->trigger();
    ApplyPalette(PaletteChoice::kFollowDesktop);
    TMain next(debugpanel, driver, FixedClock());
    EXPECT_TRUE(next.monitoring().PaletteDark1->isChecked());
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              DarkPalette().color(QPalette::Window));
    next.close();
}

}  // namespace
}  // namespace apptest
