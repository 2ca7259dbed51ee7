// What the main window's tests share: a fresh working directory per test (the window writes
// "pelorand.log" and reads "test.wav" there), a WAV writer, the expected view lines of pages
// from our encoder, and access to the window's controls by their design names.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "app/debug/tdebugpanel.h"
#include "app/main/tmain.h"
#include "app/pages/pages_model.h"
#include "app/pages/pages_window.h"
#include "common/capture_format.h"
#include "tests/support/fake_wavein.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"

namespace apptest {

// Makes a new empty directory the working directory, and goes back on destruction.
class WorkingDirectory {
  public:
    WorkingDirectory();
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// A RIFF file of 8-bit mono PCM samples.
void WriteWave(const std::filesystem::path& path, const std::vector<std::uint8_t>& samples,
               std::uint32_t sampleRate = capture::kSampleRate);
std::string ReadFile(const std::filesystem::path& path);

// The view lines of a run that receives these pages: the preamble's reception line, then four
// lines per page of the enabled kinds.
std::vector<std::string> ExpectedLines(const std::vector<pocsag::Page>& pages, bool numeric = true,
                                       bool alphanumeric = true);
// The log's lines, CR LF ended.
std::string ExpectedLog(const std::vector<pocsag::Page>& pages);

std::vector<std::string> MemoLines(const QWidget& window);

// The pages the tests of the window's outputs (table, archive, MQTT) decode: both kinds, the
// smallest and the largest RIC, text for the filters to match.
extern const std::vector<pocsag::Page> kOutputPages;
// The open "Error" boxes, oldest first.
std::vector<QMessageBox*> ErrorBoxes();
// Closes the open box and those waiting behind it.
void CloseErrorBoxes();
// How long a test waits for a file run to end: far beyond any file the tests decode.
constexpr int kFileRunPatience = 60000;
// Waits (bounded) until the window has no file run going; false when it still has one.
bool WaitForFileRunEnd(const TMain& window);

class MainWindowTest : public ::testing::Test {
  protected:
    template <typename Widget = QWidget>
    Widget* Control(const char* name) {
        auto* control = main.findChild<Widget*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QString Caption() { return Control<QPushButton>("onOff")->text(); }
    bool LampLit() { return !Control("Image1")->isHidden(); }
    // Clicks Start/Stop; a file run it starts is decoded on its own thread, and is waited for to
    // its end (bounded) so that the test reads what the run left.
    void Press();
    // Clicks Start/Stop and returns at once.
    void Click() { Control<QPushButton>("onOff")->click(); }
    void UseWaveFile(const std::vector<pocsag::Page>& pages);
    // Feeds the samples through the fake driver in capture buffers, on the calling thread.
    void Record(const std::vector<std::uint8_t>& samples);

    WorkingDirectory directory;
    FakeWaveIn driver;
    Tdebugpanel debugpanel;
    TMain main{debugpanel, driver, FixedClock()};
};

// The window with its pages table, opened by the test.
class PagesWindowTest : public MainWindowTest {
  protected:
    PagesWindow& OpenPages() {
        main.pages().Pages1->trigger();
        PagesWindow* window = main.pages().pagesWindow();
        EXPECT_NE(window, nullptr);
        return *window;
    }
    PagesModel& model() { return main.pages().model(); }
};

}  // namespace apptest
