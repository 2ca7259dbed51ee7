// The Qt forms of the decoder's outputs: Memo1's view, the level bar and the "Error" box, from
// the GUI thread and from another thread.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QWidget>
#include <string>
#include <thread>

#include "app/base/memo_view.h"
#include "app/main/error_box.h"
#include "app/main/level_bar.h"

namespace {

QStringList Lines(const QPlainTextEdit& memo) {
    return memo.toPlainText().split('\n');
}

std::vector<QMessageBox*> OpenErrorBoxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.push_back(box);
    }
    return boxes;
}

TEST(MemoView, LinesKeepTheirOrderAcrossThreads) {
    QPlainTextEdit memo;
    MemoView view(memo);
    view.AddLine("first");
    std::thread other([&view] {
        for (int i = 0; i < 50; ++i) view.AddLine("line " + std::to_string(i));
    });
    other.join();
    // Posted lines are still waiting: one from the GUI thread must come after them.
    view.AddLine("last");
    EXPECT_TRUE(QTest::qWaitFor([&] { return memo.blockCount() == 52; }));
    QStringList expected = {"first"};
    for (int i = 0; i < 50; ++i) expected << QString("line %1").arg(i);
    expected << "last";
    EXPECT_EQ(Lines(memo), expected);
}

TEST(MemoView, EmptyLinesCountAndTheOldestLinesGoWhenFull) {
    QPlainTextEdit memo;
    MemoView view(memo, 4);
    for (const char* line : {"a", "", "b", "c", "", "d"}) view.AddLine(line);
    EXPECT_EQ(Lines(memo), (QStringList{"b", "c", "", "d"}));
    view.Clear();
    EXPECT_EQ(memo.toPlainText(), "");
}

TEST(LevelBar, FollowsTheNewestPositionFromEitherThread) {
    QProgressBar bar;
    bar.setRange(0, 128);
    LevelBar meter(bar);
    meter.SetPosition(40);
    EXPECT_EQ(bar.value(), 40);
    std::thread other([&meter] {
        for (int position = 0; position <= 100; ++position) meter.SetPosition(position);
    });
    other.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.value() == 100; }));
}

TEST(ErrorBox, OpensWithoutBlockingFromEitherThread) {
    for (const bool fromOtherThread : {false, true}) {
        SCOPED_TRACE(fromOtherThread);
        QWidget owner;
        ErrorBox errors(owner);
        if (fromOtherThread) {
            std::thread([&errors] { errors.ReportError("The device is busy."); }).join();
            EXPECT_TRUE(OpenErrorBoxes().empty());  // not before the GUI thread takes it
        } else {
            errors.ReportError("The device is busy.");
        }
        ASSERT_TRUE(QTest::qWaitFor([] { return !OpenErrorBoxes().empty(); }));
        const auto boxes = OpenErrorBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0]->windowTitle(), "Error");
        EXPECT_EQ(boxes[0]->text(), "The device is busy.");
        EXPECT_EQ(boxes[0]->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_TRUE(boxes[0]->isModal());
        boxes[0]->button(QMessageBox::Cancel)->click();
        EXPECT_TRUE(QTest::qWaitFor([] { return OpenErrorBoxes().empty(); }));
    }
}

}  // namespace
