// File runs on their own thread: the window stays responsive while a file is decoded, the pages
// table fills during the run, Stop and closing the window end it at once and only once, and a
// file that cannot be read leaves the window idle and the last log as it was. The long runs read
// a named pipe that the test keeps filling, so that the run lasts as long as the test needs it to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "outputs/archive_reader.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

using pocsag::Coding;
using pocsag::Page;

const std::vector<Page> kPages = {
    {.ric = 1234567, .coding = Coding::Alphanumeric, .text = "first of the pipe"},
    {.ric = 11111, .coding = Coding::Numeric, .text = "0123456789"},
    {.ric = 273040, .coding = Coding::Alphanumeric, .text = "third of the pipe"},
};

// A WAV "file" that is a named pipe: the header and the transmission of the pages first, then
// silence for as long as the object lives (a minute at most), a little at a time, so that the
// reader always has its next block soon. The writer never blocks: a full pipe waits for room.
class PipedRecording {
  public:
    static constexpr auto kLongest = std::chrono::seconds(60);

    PipedRecording(const char* name, const std::vector<Page>& pages) {
        EXPECT_EQ(::mkfifo(name, 0600), 0);
        // Read and write: the window's open cannot block, nor its reads see an end.
        fd_ = ::open(name, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd_, 0);
        std::vector<std::uint8_t> bytes = Header();
        const std::vector<std::uint8_t> air = pocsag::TransmitU8(pages);
        bytes.insert(bytes.end(), air.begin(), air.end());
        writer_ = std::thread([this, bytes] { Write(bytes); });
    }
    ~PipedRecording() {
        done_.store(true);
        writer_.join();
        ::close(fd_);
    }
    PipedRecording(const PipedRecording&) = delete;
    PipedRecording& operator=(const PipedRecording&) = delete;

  private:
    static std::vector<std::uint8_t> Header() {
        std::vector<std::uint8_t> header;
        auto text = [&header](const char* four) { header.insert(header.end(), four, four + 4); };
        auto number = [&header](std::uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) header.push_back((value >> (8 * i)) & 0xFF);
        };
        text("RIFF");
        number(0xFFFFFFFF, 4);  // a stream: no length known
        text("WAVE");
        text("fmt ");
        number(16, 4);
        number(1, 2);  // PCM
        number(1, 2);  // mono
        number(capture::kSampleRate, 4);
        number(capture::kSampleRate, 4);
        number(1, 2);
        number(8, 2);
        text("data");
        number(0xFFFFFFFF, 4);
        return header;
    }

    void Write(std::vector<std::uint8_t> bytes) {
        const auto end = std::chrono::steady_clock::now() + kLongest;
        const std::vector<std::uint8_t> silence(256, 128);
        std::size_t at = 0;
        while (!done_.load() && std::chrono::steady_clock::now() < end) {
            if (at == bytes.size()) {
                bytes = silence;
                at = 0;
            }
            const ssize_t written = ::write(fd_, bytes.data() + at, bytes.size() - at);
            if (written > 0) at += static_cast<std::size_t>(written);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int fd_ = -1;
    std::atomic<bool> done_{false};
    std::thread writer_;
};

class FileRunTest : public MainWindowTest {
  protected:
    void UsePipe() {
        main.SetWaveFileName("live.wav");
        main.SetFromFile(true);
    }
    // Waits (bounded) until the pages table shows `count` rows.
    bool TableShows(int count) {
        return QTest::qWaitFor([&] { return main.pages().model().rowCount() >= count; },
                               kFileRunPatience);
    }
};

TEST_F(FileRunTest, StopEndsARunningFileRunAtOnceAndOnlyOnce) {
    const QString archive = main.pages().settings().archivePath;
    PipedRecording pipe("live.wav", kPages);
    UsePipe();
    QSignalSpy ended(&main, &TMain::runEnded);
    Click();
    // The table fills while the run goes on.
    ASSERT_TRUE(TableShows(3));
    ASSERT_TRUE(main.runActive());
    EXPECT_EQ(Caption(), "&Stop");

    Click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main.runActive(); }, 100));
    EXPECT_EQ(Caption(), "&Start");
    EXPECT_FALSE(LampLit());
    // Whatever the run still had posted arrives, and starts nothing.
    QTest::qWait(300);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(main.runActive());
    EXPECT_EQ(Caption(), "&Start");
    EXPECT_EQ(ReadFile("pelorand.log"), ExpectedLog(kPages));
    EXPECT_EQ(MemoLines(main), ExpectedLines(kPages));
    EXPECT_EQ(main.pages().model().rowCount(), 3);
    std::size_t archived = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            archived = 0;
            ReadArchive(archive.toStdString(), ArchiveFilter(),
                        [&](const ArchivedPage&) { ++archived; });
            return archived == kPages.size();
        },
        5000))
        << archived;
}

TEST_F(FileRunTest, ClosingTheWindowEndsARunningFileRunAtOnce) {
    PipedRecording pipe("live.wav", kPages);
    UsePipe();
    main.show();
    QSignalSpy ended(&main, &TMain::runEnded);
    QSignalSpy closed(&main, &TMain::formClosed);
    Click();
    ASSERT_TRUE(TableShows(1));
    main.close();
    EXPECT_FALSE(main.runActive());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(closed.count(), 1);
    const std::string log = ReadFile("pelorand.log");
    QTest::qWait(300);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(ReadFile("pelorand.log"), log);  // nothing decoded after the close
}

TEST_F(FileRunTest, TheEventLoopTurnsDuringAFileRun) {
    PipedRecording pipe("live.wav", kPages);
    UsePipe();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    Click();
    ASSERT_TRUE(main.runActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, kFileRunPatience));
    EXPECT_TRUE(main.runActive());  // the run goes on meanwhile
    EXPECT_NE(main.status().text().indexOf("running"), -1) << main.status().text().toStdString();
    Click();
    EXPECT_FALSE(main.runActive());
}

TEST_F(FileRunTest, AFileThatCannotBeOpenedLeavesTheWindowIdleAndTheLogAsItWas) {
    { std::ofstream("pelorand.log", std::ios::binary) << "the last run's page\r\n"; }
    main.SetWaveFileName("gone.wav");
    main.SetFromFile(true);
    QSignalSpy ended(&main, &TMain::runEnded);
    Press();
    ASSERT_TRUE(QTest::qWaitFor([] { return ErrorBoxes().size() == 1; }));
    EXPECT_TRUE(ErrorBoxes()[0]->text().startsWith("gone.wav: "))
        << ErrorBoxes()[0]->text().toStdString();
    CloseErrorBoxes();
    EXPECT_EQ(ReadFile("pelorand.log"), "the last run's page\r\n");
    EXPECT_EQ(Caption(), "&Start");
    EXPECT_FALSE(LampLit());
    EXPECT_FALSE(main.runActive());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(main.status().text().indexOf("running"), -1) << main.status().text().toStdString();
    EXPECT_TRUE(Control<QAction>("OpenWaveFile1")->isEnabled());
    EXPECT_TRUE(Control<QAction>("SoundCard1")->isEnabled());
    // A later run of a file that is there again works as usual.
    UseWaveFile(kPages);
    main.SetWaveFileName("test.wav");
    Press();
    EXPECT_EQ(ReadFile("pelorand.log"), ExpectedLog(kPages));
    EXPECT_EQ(ended.count(), 2);
}

}  // namespace
}  // namespace apptest
