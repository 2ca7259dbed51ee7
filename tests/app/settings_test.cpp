// The window remembers the user's choices from one session to the next; a first start, with no
// settings stored, looks exactly as the window was designed. The settings live in a temporary
// place emptied before each test (app_test_main.cpp).
#include <QAction>
#include <QCheckBox>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>

#include "app/base/user_settings.h"
#include "app/main/device_menu.h"
#include "app/main/extra_controls.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

struct Choices {
    bool fromFile = false;
    QString waveFile = "test.wav";
    bool numeric = true;
    bool alphanumeric = true;
    bool trace = false;
    bool correct = false;
    bool robust = false;
    int baud = 512;
    QString device{};  // the default device
};

Choices ChoicesOf(TMain& window) {
    const DecoderOptions& options = window.options();
    return {window.fromFile(),           window.waveFileName(), options.numeric.load(),
            options.alphanumeric.load(), options.trace.load(),  options.correct.load(),
            options.robust.load(),       options.baud.load(),   window.devices().chosen()};
}

void ExpectChoices(TMain& window, const Choices& expected) {
    const Choices shown = ChoicesOf(window);
    EXPECT_EQ(shown.fromFile, expected.fromFile);
    EXPECT_EQ(shown.waveFile, expected.waveFile);
    EXPECT_EQ(shown.numeric, expected.numeric);
    EXPECT_EQ(shown.alphanumeric, expected.alphanumeric);
    EXPECT_EQ(shown.trace, expected.trace);
    EXPECT_EQ(shown.correct, expected.correct);
    EXPECT_EQ(shown.robust, expected.robust);
    EXPECT_EQ(shown.baud, expected.baud);
    EXPECT_EQ(shown.device, expected.device);
    // The controls show what the options hold.
    EXPECT_EQ(window.findChild<QCheckBox*>("ChkNum")->isChecked(), expected.numeric);
    EXPECT_EQ(window.findChild<QCheckBox*>("ChkChar")->isChecked(), expected.alphanumeric);
    EXPECT_EQ(window.findChild<QAction*>("Trace1")->isChecked(), expected.trace);
    EXPECT_EQ(window.findChild<QAction*>("WaveFile1")->isChecked(), expected.fromFile);
    EXPECT_EQ(window.findChild<QAction*>("SoundCard1")->isChecked(), !expected.fromFile);
    EXPECT_EQ(window.findChild<QAction*>("Correct1")->isChecked(), expected.correct);
    EXPECT_EQ(window.findChild<QAction*>("Robust1")->isChecked(), expected.robust);
}

class SettingsTest : public ::testing::Test {
  protected:
    std::unique_ptr<TMain> NewWindow() {
        return std::make_unique<TMain>(debugpanel, driver, FixedClock());
    }

    WorkingDirectory directory;
    FakeWaveIn driver;
    Tdebugpanel debugpanel;
};

TEST_F(SettingsTest, AFirstStartHasTheDesignedDefaults) {
    auto window = NewWindow();
    ExpectChoices(*window, Choices{});
    EXPECT_FALSE(window->findChild<QAction*>("Enhanced1")->isChecked());
    EXPECT_TRUE(window->findChild<QAction*>("Baud512")->isChecked());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->frameGeometry().size(), TMain::kDesignedSize);
}

TEST_F(SettingsTest, ChoicesAreWrittenAndReadBack) {
    const auto click = [](const char* name) {
        return [name](TMain& window) { window.findChild<QAction*>(name)->trigger(); };
    };
    const auto untick = [](const char* name) {
        return [name](TMain& window) { window.findChild<QCheckBox*>(name)->setChecked(false); };
    };
    const struct {
        const char* name;
        std::function<void(TMain&)> change;
        Choices expected;
    } cases[] = {
        {"nothing changed", [](TMain&) {}, {}},
        {"file input", click("WaveFile1"), {.fromFile = true}},
        {"another file",
         [](TMain& window) {
             window.SetWaveFileName("recordings/night.wav");
             window.SetFromFile(true);
         },
         {.fromFile = true, .waveFile = "recordings/night.wav"}},
        {"no numeric pages", untick("ChkNum"), {.numeric = false}},
        {"no alphanumeric pages", untick("ChkChar"), {.alphanumeric = false}},
        {"trace", click("Trace1"), {.trace = true}},
        {"bit error correction", click("Correct1"), {.correct = true}},
        {"robust bit timing", click("Robust1"), {.robust = true}},
        {"1200 bit/s", click("Baud1200"), {.baud = 1200}},
        {"2400 bit/s", click("Baud2400"), {.baud = 2400}},
        {"enhanced decoding",
         click("Enhanced1"),
         {.correct = true, .robust = true, .baud = DecoderOptions::kBaudAuto}},
        // Kept by name: it may be unplugged at the next start.
        {"a capture device",
         [](TMain& window) { window.devices().Choose("USB Audio: Mic (hw:1,0)"); },
         {.device = "USB Audio: Mic (hw:1,0)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PelorandSettings().clear();
        {
            auto first = NewWindow();
            c.change(*first);
            ExpectChoices(*first, c.expected);
            first->close();
        }
        auto second = NewWindow();
        ExpectChoices(*second, c.expected);
        EXPECT_EQ(debugpanel.fileInput->isChecked(), c.expected.fromFile);
    }
}

// The stored form is what earlier sessions wrote: a user's existing settings are read the same
// way, and written back under the same keys in the same form.
TEST_F(SettingsTest, TheStoredKeysAndValuesKeepTheirForm) {
    const std::pair<const char*, QString> stored[] = {
        {"input/fromFile", "true"},
        {"input/waveFile", "recordings/night.wav"},
        {"input/device", "USB Audio: Mic (hw:1,0)"},
        {"decode/numeric", "false"},
        {"decode/alphanumeric", "false"},
        {"view/trace", "true"},
        {"decoder/correct", "true"},
        {"decoder/robust", "true"},
        {"decoder/baud", "2400"},
    };
    {
        QSettings settings = PelorandSettings();
        for (const auto& [key, value] : stored) settings.setValue(key, value);
    }
    auto window = NewWindow();
    ExpectChoices(*window, {.fromFile = true,
                            .waveFile = "recordings/night.wav",
                            .numeric = false,
                            .alphanumeric = false,
                            .trace = true,
                            .correct = true,
                            .robust = true,
                            .baud = 2400,
                            .device = "USB Audio: Mic (hw:1,0)"});
    PelorandSettings().clear();
    window->close();
    const QSettings settings = PelorandSettings();
    for (const auto& [key, value] : stored) {
        SCOPED_TRACE(key);
        EXPECT_EQ(settings.value(key).toString(), value);
    }
}

TEST_F(SettingsTest, AStartWritesTheChoices) {
    {
        auto first = NewWindow();
        first->findChild<QAction*>("Trace1")->trigger();
        first->findChild<QPushButton*>("onOff")->click();
        first->findChild<QPushButton*>("onOff")->click();
    }
    EXPECT_TRUE(NewWindow()->options().trace.load());
}

TEST_F(SettingsTest, TheWindowsPlaceIsRemembered) {
    const QSize size(640, 480);
    {
        auto first = NewWindow();
        first->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get()));
        first->resize(size);
        first->move(40, 30);
        QTest::qWait(0);
        first->close();
    }
    auto second = NewWindow();
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second.get()));
    EXPECT_EQ(second->size(), size);
    EXPECT_EQ(second->pos(), QPoint(40, 30));
    // The view follows the remembered size.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return second->findChild<QWidget*>("Memo1")->size() ==
               second->frameGeometry().size() - TMain::kViewMargin;
    }));
}

}  // namespace
}  // namespace apptest
