// What daily use asked of the window: one failure's boxes one at a time in their order, a view
// that keeps its place when the window is resized, and a level bar back at zero after a run.
#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <thread>

#include "app/main/error_box.h"
#include "app/main/level_bar.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (QMessageBox* box : ErrorBoxes()) texts.push_back(box->text().toStdString());
    return texts;
}

TEST(ErrorBoxQueue, ShowsOneBoxAtATimeInTheOrderOfTheReports) {
    const std::vector<std::string> texts = {"QUERY DEVICE: no device.", "No device.", "Not open."};
    // Which of the three reports come from the capture thread, the rest from the GUI thread.
    const struct {
        const char* name;
        std::vector<bool> fromOtherThread;
    } cases[] = {
        {"all from the GUI thread", {false, false, false}},
        {"all from another thread", {true, true, true}},
        {"another thread first, then the GUI thread", {true, false, false}},
        {"mixed", {false, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        ErrorBox errors(owner);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string text = texts[i];
            if (c.fromOtherThread[i]) {
                std::thread([&errors, text] { errors.ReportError(text); }).join();
            } else {
                errors.ReportError(text);
            }
        }
        for (const std::string& text : texts) {
            ASSERT_TRUE(QTest::qWaitFor([] { return !ErrorBoxes().empty(); }));
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{text});
            ErrorBoxes().front()->button(QMessageBox::Ok)->click();
            // The next box opens only after this one is closed.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return BoxTexts() != std::vector<std::string>{text}; }));
        }
        EXPECT_TRUE(ErrorBoxes().empty());
        EXPECT_EQ(errors.waiting(), 0u);
    }
}

TEST(ErrorBoxQueue, AReportWhileABoxIsOpenWaitsForIt) {
    QWidget owner;
    ErrorBox errors(owner);
    errors.ReportError("first");
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"first"});
    std::thread([&errors] { errors.ReportError("second"); }).join();
    QTest::qWait(0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"first"});
    EXPECT_EQ(errors.waiting(), 1u);
    ErrorBoxes().front()->button(QMessageBox::Cancel)->click();
    EXPECT_TRUE(QTest::qWaitFor([] { return BoxTexts() == std::vector<std::string>{"second"}; }));
    CloseErrorBoxes();
}

TEST_F(MainWindowTest, AStartWhoseDeviceFailsShowsItsBoxAndLeavesTheLogAlone) {
    // The log is made only once the input is open: a log that could not be created is not even
    // tried, and says nothing.
    std::filesystem::create_directory("pelorand.log");
    driver.Fail(FakeWaveIn::Call::QueryFormat, wavein::kNotResponding);
    Press();
    EXPECT_EQ(Caption(), "&Start");
    EXPECT_FALSE(main.runActive());
    EXPECT_TRUE(QTest::qWaitFor([this] {
        return BoxTexts() == std::vector<std::string>{"QUERY DEVICE: " +
                                                      driver.ErrorText(wavein::kNotResponding)};
    }));
    CloseErrorBoxes();
    EXPECT_TRUE(std::filesystem::is_directory("pelorand.log"));
}

TEST(LevelBarReset, ReturnsToZeroAfterTheUpdatesStillWaiting) {
    for (const int last : {1, 64, 128}) {
        SCOPED_TRACE(last);
        QProgressBar bar;
        bar.setRange(0, 128);
        LevelBar meter(bar);
        std::thread([&meter, last] {
            for (int position = 0; position <= last; ++position) meter.SetPosition(position);
        }).join();
        meter.Reset();
        QSignalSpy changed(&bar, &QProgressBar::valueChanged);
        QTest::qWait(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar.value() == 0; }));
        // No late update put the last level back on the way.
        for (const auto& change : changed) EXPECT_EQ(change.at(0).toInt(), 0);
    }
}

TEST_F(MainWindowTest, TheLevelBarReturnsToZeroAtStop) {
    auto* bar = Control<QProgressBar>("ProgressBar1");
    const pocsag::Page page{
        .ric = 1234567, .coding = pocsag::Coding::Alphanumeric, .text = "Level"};
    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "file run" : "sound-card run");
        QSignalSpy changed(bar, &QProgressBar::valueChanged);
        if (fromFile) {
            UseWaveFile({page});
            Press();
        } else {
            main.SetFromFile(false);
            Press();
            Record(pocsag::TransmitU8({page}));
            Press();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 0; }));
        bool rose = false;
        for (const auto& change : changed) rose = rose || change.at(0).toInt() > 0;
        EXPECT_TRUE(rose);
        EXPECT_FALSE(main.runActive());
    }
}

// Records whether the lamp was painted while a run was active.
class LampPaints final : public QObject {
  public:
    explicit LampPaints(TMain& window) : window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && window_.runActive()) paintedDuringRun = true;
        return QObject::eventFilter(watched, event);
    }
    bool paintedDuringRun = false;

  private:
    TMain& window_;
};

TEST_F(MainWindowTest, TheLampIsLitDuringAFileRun) {
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    LampPaints paints(main);
    Control("Image1")->installEventFilter(&paints);
    UseWaveFile({{.ric = 8, .text = "Lamp"}});
    Press();
    EXPECT_TRUE(paints.paintedDuringRun);
    EXPECT_FALSE(LampLit());
    EXPECT_EQ(Caption(), "&Start");
}

// Enough lines, some of them long enough to wrap, to scroll through.
void FillView(QPlainTextEdit& memo) {
    for (int i = 0; i < 400; ++i) {
        memo.appendPlainText(i % 3 == 0 ? QString("line %1 ").arg(i).repeated(12)
                                        : QString("line %1").arg(i));
    }
}

int TopBlock(QPlainTextEdit& memo) {
    return memo.cursorForPosition(QPoint(0, 0)).blockNumber();
}

TEST_F(MainWindowTest, TheViewKeepsItsPlaceOnResize) {
    const QSize sizes[] = {{600, 500}, {300, 200}, {468, 364}, {900, 300}};
    auto* memo = Control<QPlainTextEdit>("Memo1");
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    FillView(*memo);
    QScrollBar& bar = *memo->verticalScrollBar();
    const QSize frame = main.frameGeometry().size() - main.size();

    // At the end: it stays at the end.
    bar.setValue(bar.maximum());
    for (const QSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        main.resize(size - frame);
        QTest::qWait(0);
        EXPECT_EQ(bar.value(), bar.maximum());
        EXPECT_GT(bar.maximum(), 0);
    }
    // Somewhere in the middle: the same line stays at the top.
    for (const int top : {0, 100, 250}) {
        // The bar counts wrapped lines: scroll line by line until the block is at the top.
        bar.setValue(0);
        while (TopBlock(*memo) < top && bar.value() < bar.maximum()) bar.setValue(bar.value() + 1);
        ASSERT_EQ(TopBlock(*memo), top);
        for (const QSize& size : sizes) {
            SCOPED_TRACE(testing::Message()
                         << "top " << top << ", " << size.width() << "x" << size.height());
            main.resize(size - frame);
            QTest::qWait(0);
            EXPECT_EQ(TopBlock(*memo), top);
        }
    }
}

}  // namespace
}  // namespace apptest
