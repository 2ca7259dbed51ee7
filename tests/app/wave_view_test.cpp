// The debug panel's wave view and the Decoder menu: the snapshot handed from a decoding thread to
// the GUI thread stays whole, the view shows 100 ms with the thresholds, the menu sets the options.
#include "app/debug/wave_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <atomic>
#include <thread>

#include "app/debug/wave_snapshot.h"
#include "app/main/decoder_menu.h"

namespace {

// Samples count up by one (mod 256) across buffers, and each buffer's thresholds tell its end.
void TapRamp(WaveSnapshot& snapshot, std::uint32_t& next, std::size_t length) {
    std::vector<std::uint8_t> buffer(length);
    for (auto& sample : buffer) sample = static_cast<std::uint8_t>(next++);
    snapshot.Tap({buffer.data(), buffer.size()}, next % 256, next % 256 + 1);
}

TEST(WaveSnapshotTest, KeepsTheLatestSamplesInOrder) {
    WaveSnapshot snapshot(1000);
    EXPECT_EQ(snapshot.Latest().serial, 0u);
    std::uint32_t next = 0;
    TapRamp(snapshot, next, 300);
    EXPECT_EQ(snapshot.Latest().samples.size(), 300u);
    for (int i = 0; i < 5; ++i) TapRamp(snapshot, next, 1102);
    const WaveFrame& frame = snapshot.Latest();
    ASSERT_EQ(frame.samples.size(), 1000u);
    EXPECT_EQ(frame.samples.back(), static_cast<std::uint8_t>(next - 1));
    EXPECT_EQ(frame.samples.front(), static_cast<std::uint8_t>(next - 1000));
    EXPECT_EQ(frame.serial, 6u);
    EXPECT_EQ(&snapshot.Latest(), &frame);  // nothing new: the same frame
}

TEST(WaveSnapshotTest, FramesStayWholeWhileAnotherThreadWrites) {
    WaveSnapshot snapshot(4096);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::uint32_t next = 0;
        for (int i = 0; i < 5000; ++i) TapRamp(snapshot, next, 1102);
        done = true;
    });
    std::uint64_t lastSerial = 0;
    int checked = 0;
    while (!done || checked == 0) {
        const WaveFrame& frame = snapshot.Latest();
        if (frame.serial == lastSerial || frame.samples.empty()) continue;
        EXPECT_GT(frame.serial, lastSerial);
        lastSerial = frame.serial;
        for (std::size_t i = 1; i < frame.samples.size(); ++i) {
            ASSERT_EQ(static_cast<std::uint8_t>(frame.samples[i - 1] + 1), frame.samples[i]);
        }
        const auto end = static_cast<std::uint8_t>(frame.samples.back() + 1);
        EXPECT_EQ(frame.low, end);
        ++checked;
    }
    writer.join();
    EXPECT_GT(checked, 0);
}

TEST(WaveViewTest, ShowsTheLatest100MillisecondsAndTheThresholds) {
    WaveSnapshot snapshot(4800);
    int rate = 11025;
    WaveView view(snapshot, [&rate] { return rate; });
    view.show();
    std::vector<std::uint8_t> buffer(1102 * 3, 200);
    snapshot.Tap({buffer.data(), buffer.size()}, 90, 166);
    ASSERT_TRUE(QTest::qWaitFor([&view] { return view.shown().serial > 0; }));
    EXPECT_EQ(view.shown().serial, 1u);
    EXPECT_EQ(view.samplesShown(), 1102u);
    EXPECT_EQ(view.shown().low, 90);
    EXPECT_EQ(view.shown().high, 166);
    rate = 48000;
    EXPECT_EQ(view.samplesShown(), 3306u);  // fewer samples than 100 ms have arrived
    const QImage image = view.grab().toImage();
    EXPECT_FALSE(image.isNull());
}

TEST(DecoderMenuTest, ActionsSetTheOptionsForTheNextStart) {
    QMenuBar bar;
    QMenu* view = bar.addMenu("&View");
    QMenu* help = bar.addMenu("&Help");
    DecoderOptions options;
    DecoderMenu menu(bar, *view, options);
    EXPECT_EQ(bar.actions(), (QList<QAction*>{view->menuAction(), menu.Decoder1->menuAction(),
                                              help->menuAction()}));
    EXPECT_EQ(menu.Decoder1->title(), "&Decoder");
    EXPECT_FALSE(menu.Correct1->isChecked());
    EXPECT_TRUE(menu.Baud512->isChecked());
    menu.Correct1->trigger();
    menu.Robust1->trigger();
    EXPECT_TRUE(options.correct);
    EXPECT_TRUE(options.robust);
    menu.Baud1200->trigger();
    EXPECT_EQ(options.baud, 1200);
    EXPECT_FALSE(menu.Baud512->isChecked());
    menu.BaudAuto->trigger();
    EXPECT_EQ(options.baud, DecoderOptions::kBaudAuto);
    menu.Correct1->trigger();
    EXPECT_FALSE(options.correct);
}

TEST(DecoderMenuTest, EnhancedDecodingIsTheThreeSwitchesAtOnce) {
    QMenuBar bar;
    QMenu* view = bar.addMenu("&View");
    DecoderOptions options;
    DecoderMenu menu(bar, *view, options);
    EXPECT_FALSE(menu.Enhanced1->isChecked());
    menu.Enhanced1->trigger();
    EXPECT_TRUE(options.correct && options.robust && options.baud == DecoderOptions::kBaudAuto);
    EXPECT_TRUE(menu.Correct1->isChecked() && menu.Robust1->isChecked() &&
                menu.BaudAuto->isChecked());
    menu.Robust1->trigger();  // one switch off: no longer the enhanced decoder
    EXPECT_FALSE(menu.Enhanced1->isChecked());
    menu.Robust1->trigger();
    EXPECT_TRUE(menu.Enhanced1->isChecked());
    menu.Enhanced1->trigger();  // off: back to the classic decoder
    EXPECT_FALSE(options.correct || options.robust);
    EXPECT_EQ(options.baud, 512);
    EXPECT_TRUE(menu.Baud512->isChecked());
}

}  // namespace
