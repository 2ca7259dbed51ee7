// The window's Decoder menu, View > Debug panel and the live wave view, on the real main window.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "app/debug/wave_view.h"
#include "app/main/extra_controls.h"
#include "app/pages/pages_model.h"
#include "tests/app/app_fixture.h"
#include "tests/support/flex_encoder.h"
#include "tests/support/page_lines.h"

namespace apptest {
namespace {

using pocsag::Coding;
using pocsag::Page;

const Page kPage = {.ric = 120012, .coding = Coding::Alphanumeric, .text = "Twelve hundred"};

TEST_F(MainWindowTest, EnhancedDecodingIsCheckedWhileItsOptionsAreOnAndIsRemembered) {
    auto* enhanced = Control<QAction>("Enhanced1");
    const DecoderOptions& options = main.options();
    auto enhancedOptions = [&options] {
        return options.correct && options.robust && options.baud == DecoderOptions::kBaudAuto;
    };
    // Each click turns it over, the mark and the options together.
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        enhanced->trigger();
        EXPECT_EQ(enhanced->isChecked(), on);
        EXPECT_EQ(enhancedOptions(), on);
    }
    // One of the three off takes the mark off; all three on by hand put it back.
    Control<QAction>("Robust1")->trigger();
    EXPECT_FALSE(enhanced->isChecked());
    Control<QAction>("Robust1")->trigger();
    EXPECT_TRUE(enhanced->isChecked());

    main.close();  // the choices are saved as the window closes
    Tdebugpanel otherPanel;
    TMain restarted(otherPanel, driver, FixedClock());
    EXPECT_TRUE(restarted.findChild<QAction*>("Enhanced1")->isChecked());
    EXPECT_EQ(restarted.options().baud.load(), DecoderOptions::kBaudAuto);
}

TEST_F(MainWindowTest, DecoderMenuTakesEffectAtTheNextStart) {
    WriteWave(
        "test.wav",
        pocsag::TransmitU8(
            {kPage}, {.sampleRate = 22050, .bitRate = 1200, .amplitude = 60, .tailSamples = 11025}),
        22050);
    main.SetFromFile(true);
    Press();  // the classic decoder at 512 finds nothing
    EXPECT_TRUE(PagesInView(MemoLines(main)).empty());

    Control<QAction>("Robust1")->trigger();
    Control<QAction>("Baud1200")->trigger();
    EXPECT_TRUE(main.options().robust);
    EXPECT_EQ(main.options().baud, 1200);
    Press();
    EXPECT_EQ(PagesInView(MemoLines(main)), std::vector<std::string>{ExpectedPageLine(kPage)});
    const auto lines = MemoLines(main);
    EXPECT_NE(std::find(lines.begin(), lines.end(), FixedClock().FormatTimestamp() + " 1200 Bps"),
              lines.end());
}

TEST_F(MainWindowTest, ProtocolChoiceReachesTheOptionsAndIsRemembered) {
    const struct {
        const char* item;
        int protocol;
    } choices[] = {{"ProtocolFlex", DecoderOptions::kProtocolFlex},
                   {"ProtocolAuto", DecoderOptions::kProtocolAuto},
                   {"ProtocolPocsag", DecoderOptions::kProtocolPocsag}};
    EXPECT_TRUE(Control<QAction>("ProtocolPocsag")->isChecked());  // the classic default
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.item);
        Control<QAction>(choice.item)->trigger();
        EXPECT_TRUE(Control<QAction>(choice.item)->isChecked());
        EXPECT_EQ(main.options().protocol.load(), choice.protocol);
    }
    // Auto listens at every POCSAG rate unless a rate is chosen after it.
    EXPECT_EQ(main.options().baud.load(), DecoderOptions::kBaudAuto);

    Control<QAction>("ProtocolAuto")->trigger();
    Control<QAction>("Baud1200")->trigger();
    main.close();  // the choices are saved as the window closes
    Tdebugpanel otherPanel;
    TMain restarted(otherPanel, driver, FixedClock());
    EXPECT_TRUE(restarted.findChild<QAction*>("ProtocolAuto")->isChecked());
    EXPECT_EQ(restarted.options().protocol.load(), DecoderOptions::kProtocolAuto);
    EXPECT_EQ(restarted.options().baud.load(), 1200);
}

TEST_F(MainWindowTest, FlexIsDecodedWithoutEnhancedDecoding) {
    const flex::Frame frame{.mode = flex::Mode::k1600x2,
                            .pages = {{.capcode = 123456, .text = "Flex in the window"}}};
    WriteWave("test.wav", flex::ToU8(flex::TransmitFloat({frame}, {.sampleRate = 48000})), 48000);
    main.SetFromFile(true);
    PagesModel& model = main.pages().model();
    Press();  // POCSAG alone: nothing
    EXPECT_EQ(model.rowCount(), 0);

    Control<QAction>("ProtocolFlex")->trigger();
    EXPECT_FALSE(Control<QAction>("Enhanced1")->isChecked());
    Press();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, PagesModel::kText).data().toString(), "Flex in the window");
    EXPECT_EQ(model.index(0, PagesModel::kRic).data().toString(), "000123456");
    EXPECT_EQ(model.index(0, PagesModel::kProtocol).data().toString(), "FLEX 1600/2");
}

TEST_F(MainWindowTest, DebugPanelAndItsLiveWave) {
    EXPECT_TRUE(debugpanel.isHidden());
    Control<QAction>("DebugPanel1")->trigger();
    EXPECT_TRUE(debugpanel.isVisible());

    debugpanel.Button2->click();
    WaveView* wave = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<WaveView*>(widget); view && view->isVisible()) wave = view;
    }
    ASSERT_NE(wave, nullptr);

    UseWaveFile({kPage});
    Press();
    ASSERT_TRUE(QTest::qWaitFor([wave] { return wave->shown().serial > 0; }));
    EXPECT_EQ(wave->samplesShown(), 1102u);  // 100 ms at 11025
    EXPECT_EQ(wave->shown().low, main.slicer().lowThreshold());
    EXPECT_EQ(wave->shown().high, main.slicer().highThreshold());
    wave->close();
}

}  // namespace
}  // namespace apptest
