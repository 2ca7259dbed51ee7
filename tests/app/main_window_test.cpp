// The main window as designed: controls, fonts, menus, lamp pictures, the values its creation
// sets, the view's geometry on resize, the trace switch, the input choice and the help window.
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>

#include "app/base/memo_view.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

TEST_F(MainWindowTest, WindowAsCreated) {
    EXPECT_EQ(main.windowTitle(), "Pelorand");
    EXPECT_EQ(main.frameGeometry().size(), QSize(468, 364));
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(main.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));  // sizeable
    EXPECT_EQ(main.font().families().value(0), "MS Sans Serif");
    EXPECT_EQ(main.font().pixelSize(), 11);
}

TEST_F(MainWindowTest, ShownCentredAtItsDesignedOuterSize) {
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_EQ(main.frameGeometry().size(), QSize(468, 364));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((main.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_EQ(Caption(), "&Start");
    EXPECT_EQ(Control("Memo1")->size(), QSize(450, 234));
}

TEST_F(MainWindowTest, ControlsInTheirDesignedPlaces) {
    struct Expected {
        const char* name;
        const char* kind;
        QRect box;
        QString text;
        QString family;
    };
    const Expected controls[] = {
        {"Label1", "QLabel", {8, 36, 32, 14}, "Power", "Arial"},
        {"Label3", "QLabel", {131, 12, 47, 14}, "Nummeric", "Arial"},
        {"Label4", "QLabel", {131, 34, 48, 14}, "Character", "Arial"},
        {"Image2", "QLabel", {17, 20, 13, 12}, "", ""},
        {"Image1", "QLabel", {17, 20, 14, 11}, "", ""},
        {"Bevel1", "QFrame", {1, 3, 182, 56}, "", ""},
        {"Bevel2", "QFrame", {189, 3, 162, 56}, "", ""},
        {"Label2", "QLabel", {200, 16, 46, 13}, "Inputlevel", "MS Sans Serif"},
        {"Memo1", "QPlainTextEdit", {3, 65, 454, 232}, "", "Courier"},
        {"onOff", "QPushButton", {46, 13, 52, 38}, "&Start", "Arial"},
        {"ChkNum", "QCheckBox", {110, 12, 14, 16}, "", "MS Sans Serif"},
        {"ChkChar", "QCheckBox", {110, 35, 14, 16}, "", "MS Sans Serif"},
        {"ProgressBar1", "QProgressBar", {197, 35, 144, 16}, "", ""},
    };
    for (const Expected& expected : controls) {
        SCOPED_TRACE(expected.name);
        QWidget* control = Control(expected.name);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), expected.kind);
        EXPECT_EQ(control->geometry(), expected.box);
        if (control->property("text").isValid() && !qobject_cast<QProgressBar*>(control)) {
            EXPECT_EQ(control->property("text").toString(), expected.text);
        }
        if (!expected.family.isEmpty()) {
            EXPECT_EQ(control->font().families().value(0), expected.family);
            EXPECT_EQ(control->font().pixelSize() <= 11, true);
        }
        if (auto* label = qobject_cast<QLabel*>(control); label && !expected.text.isEmpty()) {
            // Whatever face stands in for the named one, the caption fits its box.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        }
    }
    EXPECT_TRUE(Control("Image1")->isHidden());
    EXPECT_FALSE(Control("Image2")->isHidden());
    EXPECT_TRUE(Control<QCheckBox>("ChkNum")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>("ChkChar")->isChecked());
    auto* bar = Control<QProgressBar>("ProgressBar1");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 128);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(MainWindowTest, ViewIsAReadOnlyFixedPitchWrappingBoundedMemo) {
    auto* memo = Control<QPlainTextEdit>("Memo1");
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_TRUE(QFontInfo(memo->font()).fixedPitch());
    EXPECT_EQ(memo->font().pixelSize(), 11);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo->maximumBlockCount(), MemoView::kMaxLines);
    EXPECT_EQ(MemoView::kMaxLines, 100000);
    EXPECT_TRUE(memo->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, TabOrderStartsAtTheView) {
    const char* order[] = {"Memo1", "onOff", "ChkNum", "ChkChar", "ProgressBar1"};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        SCOPED_TRACE(order[i]);
        QWidget* next = Control(order[i])->nextInFocusChain();
        // A compound control's inner parts come right after it in the chain.
        while (next && next->parentWidget() && next->parentWidget() != Control("client")) {
            next = next->nextInFocusChain();
        }
        EXPECT_EQ(next, Control(order[i + 1]));
    }
    main.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == Control("Memo1"); }));
}

TEST_F(MainWindowTest, StatusBarHasThreePanelsAndAGrip) {
    auto* bar = Control<QStatusBar>("StatusBar1");
    EXPECT_TRUE(bar->isSizeGripEnabled());
    EXPECT_EQ(bar->height(), 19);
    const struct {
        const char* name;
        int width;
        QString text;
    } panels[] = {{"Panel1", 200, "\u00A9 The Pelorand developers"},
                  {"Panel2", 80, "Version 1.14"},
                  {"Panel3", 50, ""}};
    for (const auto& panel : panels) {
        SCOPED_TRACE(panel.name);
        auto* label = bar->findChild<QLabel*>(panel.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->width(), panel.width);
        EXPECT_EQ(label->text(), panel.text);
    }
}

TEST_F(MainWindowTest, MenusAndTheirItems) {
    auto* bar = Control<QMenuBar>("MainMenu1");
    QStringList titles;
    for (QAction* action : bar->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"&View", "&Decoder", "&Input", "&Help"}));
    auto* trace = Control<QAction>("Trace1");
    EXPECT_EQ(trace->text(), "&Trace");
    EXPECT_TRUE(trace->isCheckable());
    EXPECT_FALSE(trace->isChecked());
    auto* help = Control<QAction>("Help1");
    EXPECT_EQ(help->menu(), nullptr);
    // F1 for the help is the one shortcut.
    EXPECT_EQ(help->shortcut(), QKeySequence(QKeySequence::HelpContents));
    for (QAction* action : main.findChildren<QAction*>()) {
        if (action == help) continue;
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
    }
    EXPECT_TRUE(Control<QAction>("SoundCard1")->isChecked());
    EXPECT_FALSE(Control<QAction>("WaveFile1")->isChecked());
}

TEST_F(MainWindowTest, LampPicturesAsDrawn) {
    const QImage unlit = Control<QLabel>("Image2")->pixmap().toImage();
    const QImage lit = Control<QLabel>("Image1")->pixmap().toImage();
    EXPECT_EQ(unlit.size(), QSize(12, 9));
    EXPECT_EQ(lit.size(), QSize(12, 9));
    const struct {
        const QImage& image;
        int x, y;
        QColor colour;
    } pixels[] = {
        {unlit, 5, 4, {192, 192, 192}},   // face
        {unlit, 5, 1, {128, 128, 128}},   // top of the sunken frame
        {unlit, 1, 4, {128, 128, 128}},   // its left
        {unlit, 5, 7, {255, 255, 255}},   // its bottom
        {unlit, 10, 4, {255, 255, 255}},  // its right
        {unlit, 0, 0, {192, 192, 192}},   // outer border
        {lit, 5, 4, {255, 0, 0}},         // centre
        {lit, 1, 4, {255, 128, 128}},     // ring
        {lit, 0, 4, {197, 156, 166}},     // rim
        {lit, 5, 0, {197, 156, 166}},
    };
    for (const auto& pixel : pixels) {
        SCOPED_TRACE(testing::Message() << pixel.x << "," << pixel.y);
        EXPECT_EQ(pixel.image.pixelColor(pixel.x, pixel.y), pixel.colour);
    }
}

TEST_F(MainWindowTest, CreationSetsTheDecodingConstants) {
    EXPECT_FALSE(main.fromFile());
    EXPECT_FALSE(debugpanel.fileInput->isChecked());
    EXPECT_EQ(main.mustOpenWaveFile(), 1);
    EXPECT_EQ(main.slicer().highThreshold(), 170);
    EXPECT_EQ(main.slicer().lowThreshold(), 86);
    EXPECT_EQ(main.captureSampleRate(), 11025);
    EXPECT_EQ(main.captureBufferSize(), 1102);
    EXPECT_EQ(main.slicer().samplesPerBit(), 21);
    EXPECT_EQ(main.devState(), TAudioDev::kIdle);
    EXPECT_EQ(main.devClosed(), 1);
    EXPECT_EQ(driver.Calls(FakeWaveIn::Call::Open), 0);
    EXPECT_FALSE(std::filesystem::exists("pelorand.log"));
}

TEST_F(MainWindowTest, ResizingFitsTheViewAndKeepsTheRestInPlace) {
    const struct {
        QSize window;
        QSize view;
    } sizes[] = {{{600, 500}, {582, 370}}, {{468, 364}, {450, 234}}, {{300, 200}, {282, 70}}};
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.window.width() << "x" << size.window.height());
        // The sizes are outer sizes, the window manager's frame included.
        main.resize(size.window - (main.frameGeometry().size() - main.size()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Control("Memo1")->size() == size.view; }));
        EXPECT_EQ(main.frameGeometry().size(), size.window);
        EXPECT_EQ(Control("Memo1")->pos(), QPoint(3, 65));
        EXPECT_EQ(Control("onOff")->pos(), QPoint(46, 13));
        EXPECT_EQ(Control("ProgressBar1")->pos(), QPoint(197, 35));
        EXPECT_EQ(Control("Image2")->pos(), QPoint(17, 20));
        auto* status = Control<QStatusBar>("StatusBar1");
        EXPECT_EQ(status->geometry().bottom(), main.rect().bottom());
        EXPECT_EQ(status->width(), main.width());
    }
}

TEST_F(MainWindowTest, TraceTogglesWithItsCheckMark) {
    auto* trace = Control<QAction>("Trace1");
    for (const bool expected : {true, false, true}) {
        trace->trigger();
        EXPECT_EQ(trace->isChecked(), expected);
        EXPECT_EQ(main.options().trace.load(), expected);
    }
}

TEST_F(MainWindowTest, InputChoiceIsMirroredInTheDebugPanel) {
    Control<QAction>("WaveFile1")->trigger();
    EXPECT_TRUE(main.fromFile());
    EXPECT_TRUE(debugpanel.fileInput->isChecked());
    EXPECT_FALSE(Control<QAction>("SoundCard1")->isChecked());
    Control<QAction>("SoundCard1")->trigger();
    EXPECT_FALSE(main.fromFile());
    EXPECT_FALSE(debugpanel.fileInput->isChecked());
    EXPECT_FALSE(debugpanel.isVisible());
}

TEST_F(MainWindowTest, InputIsFixedWhileARunIsActive) {
    Press();  // a sound-card run
    ASSERT_TRUE(main.runActive());
    EXPECT_FALSE(Control<QAction>("WaveFile1")->isEnabled());
    EXPECT_FALSE(Control<QAction>("OpenWaveFile1")->isEnabled());
    main.SetFromFile(true);
    EXPECT_FALSE(main.fromFile());
    EXPECT_FALSE(debugpanel.fileInput->isChecked());
    Press();
    EXPECT_TRUE(Control<QAction>("WaveFile1")->isEnabled());
    Control<QAction>("WaveFile1")->trigger();
    EXPECT_TRUE(main.fromFile());
}

TEST_F(MainWindowTest, AnotherWaveFileCanBeChosen) {
    const std::vector<pocsag::Page> pages = {{.ric = 8, .text = "From another file"}};
    std::filesystem::create_directory("recordings");
    WriteWave("recordings/night.wav", pocsag::TransmitU8(pages));
    main.SetWaveFileName("recordings/night.wav");
    EXPECT_TRUE(Control<QAction>("WaveFile1")->text().endsWith("night.wav"));
    main.SetFromFile(true);
    Press();
    EXPECT_EQ(MemoLines(main), ExpectedLines(pages));
    EXPECT_EQ(ReadFile("pelorand.log"), ExpectedLog(pages));
}

TEST_F(MainWindowTest, HelpOpensTheProgramsOwnPage) {
    Control<QAction>("Help1")->trigger();
    auto* help = main.findChild<QTextBrowser*>("HelpWindow");
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->isWindow());
    const QString text = help->toPlainText();
    for (const char* topic :
         {"POCSAG", "512, 1200 or 2400 bit/s", "discriminator", "WAV file", "Trace", "Nummeric",
          "pelorand.log", "View > Pages", "Archive and MQTT", "Tone only", "F1"}) {
        EXPECT_TRUE(text.contains(topic)) << topic;
    }
    Control<QAction>("Help1")->trigger();
    EXPECT_EQ(main.findChildren<QTextBrowser*>("HelpWindow").size(), 1);
}

TEST_F(MainWindowTest, F1OpensTheHelp) {
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_F1);
    auto* help = main.findChild<QTextBrowser*>("HelpWindow");
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
}

}  // namespace
}  // namespace apptest
