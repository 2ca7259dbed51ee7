// The splash screen and the debug panel as designed: places, sizes, captions, fonts and flags.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include "app/debug/tdebugpanel.h"
#include "app/main/tsplash.h"

namespace {

template <typename Widget>
Widget* Child(QWidget& window, const char* name) {
    auto* child = window.findChild<Widget*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

TEST(Splash, IsABorderlessCentredWindowWithTitleAndVersion) {
    Tsplash splash;
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(splash.windowTitle(), " ");
    EXPECT_EQ(splash.size(), QSize(427, 273));
    EXPECT_FALSE(splash.isVisible());

    struct Label {
        const char* name;
        QRect box;
        QString text;
        QString family;
    };
    for (const Label& expected :
         {Label{"Label1", {283, 187, 118, 24}, "Version 1.14", "MS Sans Serif"},
          Label{"Label3", {160, 122, 241, 65}, "Pelorand", "Verdana"}}) {
        SCOPED_TRACE(expected.name);
        auto* label = Child<QLabel>(splash, expected.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->geometry(), expected.box);
        EXPECT_EQ(label->text(), expected.text);
        EXPECT_EQ(label->font().families().value(0), expected.family);
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
        // Whatever face stands in for the named one, the text fits its box.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    }
    EXPECT_EQ(Child<QFrame>(splash, "Bevel2")->geometry(), QRect(7, 6, 412, 259));
    EXPECT_EQ(Child<QFrame>(splash, "Bevel1")->geometry(), QRect(0, 0, 427, 273));
    EXPECT_EQ(Child<QFrame>(splash, "Bevel1")->frameShadow(), QFrame::Raised);

    splash.show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((splash.frameGeometry().center() - screen.center()).manhattanLength(), 2);
}

TEST(Splash, TimerHidesItOnceAndAsksForTheMainWindow) {
    Tsplash splash;
    auto* timer = Child<QTimer>(splash, "Timer1");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), Tsplash::kTimerInterval);
    EXPECT_EQ(Tsplash::kTimerInterval, 2500);
    EXPECT_TRUE(timer->isActive());  // counting from the creation
    QSignalSpy due(&splash, &Tsplash::mainWindowDue);
    splash.show();
    ASSERT_TRUE(due.wait(10000));
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(due.count(), 1);
}

TEST(Splash, ClosingItSaysSo) {
    Tsplash splash;
    QSignalSpy closed(&splash, &Tsplash::closed);
    splash.close();
    EXPECT_EQ(closed.count(), 1);
}

TEST(DebugPanel, HiddenWithItsTwoInertControls) {
    Tdebugpanel panel;
    EXPECT_EQ(panel.windowTitle(), "Debug panel");
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.pos(), QPoint(200, 108));
    auto* button = Child<QPushButton>(panel, "Button2");
    auto* check = Child<QCheckBox>(panel, "fileInput");
    ASSERT_TRUE(button && check);
    EXPECT_EQ(button->geometry(), QRect(8, 8, 77, 22));
    EXPECT_EQ(button->text(), "Show wave");
    EXPECT_EQ(check->geometry(), QRect(104, 8, 97, 17));
    EXPECT_EQ(check->text(), "from file");
    EXPECT_FALSE(check->isChecked());
    button->click();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(check->isChecked());
}

}  // namespace
