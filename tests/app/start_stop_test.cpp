// Start/Stop through the button: file runs and sound-card runs (the scripted driver), the log
// made afresh at each Start, the view kept, a busy device, the options, and closing the window.
#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>
#include <fstream>

#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

using pocsag::Coding;
using pocsag::Page;

const std::vector<Page> kPages = {
    {.ric = 1234567, .coding = Coding::Alphanumeric, .text = "Hello from Pelorand"},
    {.ric = 11111, .coding = Coding::Numeric, .text = "0123456789 -U"},
    {.ric = 273040, .coding = Coding::Alphanumeric, .text = "Call the office, 555-0100"},
};
const std::vector<Page> kOtherPages = {
    {.ric = 2097151, .coding = Coding::Numeric, .text = "555-1234"},
};

TEST_F(MainWindowTest, OnePressDecodesTheWholeWaveFile) {
    UseWaveFile(kPages);
    QSignalSpy ended(&main, &TMain::runEnded);
    Press();
    EXPECT_EQ(MemoLines(main), ExpectedLines(kPages));
    EXPECT_EQ(ReadFile("pelorand.log"), ExpectedLog(kPages));
    EXPECT_EQ(Caption(), "&Start");
    EXPECT_FALSE(LampLit());
    EXPECT_FALSE(main.runActive());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(main.mustOpenWaveFile(), 1);
    EXPECT_EQ(driver.Calls(FakeWaveIn::Call::Open), 0);
    EXPECT_GT(Control<QProgressBar>("ProgressBar1")->value(), 0);
}

TEST_F(MainWindowTest, AFileCutShortDecodesToItsEndThenSaysSoInABox) {
    UseWaveFile(kPages);
    // The "data" chunk made to promise twice what the file holds.
    std::string bytes = ReadFile("test.wav");
    const std::size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    const auto size = static_cast<std::uint32_t>(bytes.size() - data - 8) * 2;
    for (int i = 0; i < 4; ++i) bytes[data + 4 + i] = static_cast<char>(size >> (8 * i));
    std::ofstream("test.wav", std::ios::binary | std::ios::trunc) << bytes;
    QSignalSpy ended(&main, &TMain::runEnded);
    Press();
    EXPECT_EQ(MemoLines(main), ExpectedLines(kPages));
    EXPECT_EQ(ReadFile("pelorand.log"), ExpectedLog(kPages));
    EXPECT_EQ(Caption(), "&Start");
    EXPECT_FALSE(main.runActive());
    EXPECT_EQ(ended.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return ErrorBoxes().size() == 1; }));
    EXPECT_TRUE(ErrorBoxes()[0]->text().startsWith("test.wav: cut short ("))
        << ErrorBoxes()[0]->text().toStdString();
    CloseErrorBoxes();
}

TEST_F(MainWindowTest, EachRunEmptiesTheLogAndKeepsTheView) {
    UseWaveFile(kPages);
    Press();
    UseWaveFile(kOtherPages);
    Press();
    EXPECT_EQ(ReadFile("pelorand.log"), ExpectedLog(kOtherPages));
    auto expected = ExpectedLines(kPages);
    const auto second = ExpectedLines(kOtherPages);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(MemoLines(main), expected);
}

TEST_F(MainWindowTest, TwoPressesStartAndStopARun) {
    // A sound-card run stays active until the next press (a file run that cannot be read ends at
    // once: file_run_test.cpp).
    main.SetFromFile(false);
    QSignalSpy ended(&main, &TMain::runEnded);
    Press();
    EXPECT_EQ(Caption(), "&Stop");
    EXPECT_TRUE(LampLit());
    EXPECT_TRUE(main.runActive());
    EXPECT_TRUE(std::filesystem::exists("pelorand.log"));
    EXPECT_TRUE(driver.IsStarted());
    EXPECT_EQ(driver.Queued(), 3u);
    Press();
    EXPECT_EQ(Caption(), "&Start");
    EXPECT_FALSE(LampLit());
    EXPECT_FALSE(main.runActive());
    EXPECT_FALSE(driver.IsOpen());
    EXPECT_EQ(main.devState(), TAudioDev::kIdle);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(MainWindowTest, StartResetsTheRunStateAndKeepsTheThresholds) {
    WriteWave("test.wav", pocsag::TransmitU8({{.ric = 77, .text = "quiet"}}, {.amplitude = 50}));
    main.SetFromFile(true);
    Press();
    // A weaker signal than the start values expect: the run moved the thresholds closer in.
    const std::int32_t low = main.slicer().lowThreshold();
    EXPECT_EQ(low, 128 - 20);
    main.SetFromFile(false);
    Press();
    EXPECT_EQ(main.slicer().lowThreshold(), low);
    EXPECT_EQ(main.synchroniser().bitText(), std::string(32, '0'));
    EXPECT_EQ(main.synchroniser().syncState(), SyncState::SeekPreamble);
    Press();
}

TEST_F(MainWindowTest, APressWhileTheDeviceIsBusyStartsNothing) {
    Press();
    // The close fails, so the device never reports itself closed: it stays busy stopping.
    driver.Fail(FakeWaveIn::Call::Close, wavein::kError);
    Press();
    ASSERT_EQ(main.devState(), TAudioDev::kStopping);
    CloseErrorBoxes();
    { std::ofstream("pelorand.log") << "kept\r\n"; }
    const int opens = driver.Calls(FakeWaveIn::Call::Open);

    Press();
    EXPECT_EQ(Caption(), "&Stop");
    EXPECT_FALSE(main.runActive());
    EXPECT_FALSE(LampLit());
    EXPECT_EQ(driver.Calls(FakeWaveIn::Call::Open), opens);
    EXPECT_EQ(ReadFile("pelorand.log"), "kept\r\n");

    driver.Fail(FakeWaveIn::Call::Close, wavein::kNoError);
    Press();
    EXPECT_EQ(Caption(), "&Start");
    EXPECT_FALSE(LampLit());
    EXPECT_EQ(ReadFile("pelorand.log"), "kept\r\n");
    EXPECT_EQ(main.devState(), TAudioDev::kIdle);  // the second close went through
}

TEST_F(MainWindowTest, TheOptionsChangeWhatTheNextRunPrints) {
    struct Case {
        const char* name;
        const char* control;
        bool numeric, alphanumeric;
    };
    for (const Case& c : {Case{"numeric off", "ChkNum", false, true},
                          Case{"alphanumeric off", "ChkChar", true, false}}) {
        SCOPED_TRACE(c.name);
        WorkingDirectory fresh;
        auto* memo = Control<QPlainTextEdit>("Memo1");
        memo->clear();
        UseWaveFile(kPages);
        auto* box = Control<QCheckBox>(c.control);
        box->click();
        Press();
        EXPECT_EQ(MemoLines(main), ExpectedLines(kPages, c.numeric, c.alphanumeric));
        box->click();
        memo->clear();
        Press();
        EXPECT_EQ(MemoLines(main), ExpectedLines(kPages));
    }
}

TEST_F(MainWindowTest, TraceShowsEveryStepOfTheNextRun) {
    UseWaveFile(kPages);
    Control<QAction>("Trace1")->trigger();
    Press();
    const auto traced = MemoLines(main);
    auto count = [&traced](const std::string& start) {
        return std::count_if(traced.begin(), traced.end(), [&start](const std::string& line) {
            return line.rfind(start, 0) == 0;
        });
    };
    EXPECT_GE(count("ADDRESSWORD:"), 3);
    EXPECT_GE(count("DATAWORD:"), 3);
    EXPECT_GE(count("IDLEWORD"), 1);
    EXPECT_GT(traced.size(), ExpectedLines(kPages).size());

    Control<QAction>("Trace1")->trigger();
    Control<QPlainTextEdit>("Memo1")->clear();
    Press();
    EXPECT_EQ(MemoLines(main), ExpectedLines(kPages));
}

TEST_F(MainWindowTest, ALogThatCannotBeCreatedIsReportedAndThePagesStillShow) {
    // A directory of that name: the file cannot be created, even by root.
    std::filesystem::create_directory("pelorand.log");
    UseWaveFile(kPages);
    Press();
    ASSERT_TRUE(QTest::qWaitFor([] { return !ErrorBoxes().empty(); }));
    const auto boxes = ErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0]->text().contains("pelorand.log"));
    EXPECT_TRUE(
        boxes[0]->text().contains(QString::fromStdString(std::system_category().message(EISDIR))));
    EXPECT_EQ(boxes[0]->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
    CloseErrorBoxes();
    EXPECT_EQ(MemoLines(main), ExpectedLines(kPages));
    EXPECT_EQ(Caption(), "&Start");
    EXPECT_FALSE(LampLit());
}

TEST_F(MainWindowTest, ClosingTheWindowStopsARunOnce) {
    QSignalSpy ended(&main, &TMain::runEnded);
    QSignalSpy closed(&main, &TMain::formClosed);
    main.show();
    Press();
    ASSERT_TRUE(main.runActive());
    main.close();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(driver.Calls(FakeWaveIn::Call::Close), 1);
    EXPECT_FALSE(LampLit());
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(Caption(), "&Stop");  // closing leaves the caption alone
    // After a Stop there is nothing left to end.
    main.close();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(driver.Calls(FakeWaveIn::Call::Close), 1);
}

}  // namespace
}  // namespace apptest
