// ALSA prints its own diagnostics of a device probe on stderr, dozens of lines before the
// window's one box; the capture layer drops them. A default device that ALSA cannot find, in a
// child process whose stderr is a file.
#include <fcntl.h>
#include <unistd.h>

#include <QTest>
#include <fstream>

#include "sources/portaudio_wavein.h"
#include "tests/app/app_fixture.h"
#include "tests/support/child_checks.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;

void StartOnAMissingCard() {
    ChildChecks checks;
    WorkingDirectory directory;
    {
        std::ofstream config("asound.conf");
        // Its only device leads to one that does not exist: ALSA says so at every probe.
        config << "pcm.!default {\n  type plug\n  slave.pcm \"nosuchpcm\"\n}\n";
    }
    ::setenv("ALSA_CONFIG_PATH", (std::filesystem::current_path() / "asound.conf").c_str(), 1);
    const int saved = ::dup(2);
    const int captured = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(captured, 2);
    {
        PortAudioWaveIn driver(3s);
        Tdebugpanel debugpanel;
        TMain main(debugpanel, driver, FixedClock());
        main.findChild<QPushButton*>("onOff")->click();
        checks.Expect(!main.runActive(), "no run without a card");
        checks.Expect(!ErrorBoxes().empty(), "the window says why");
    }
    ::dup2(saved, 2);
    const std::string said = ReadFile("stderr.txt");
    checks.Expect(said.find("ALSA lib") == std::string::npos,
                  "no ALSA lines, got: " + said.substr(0, 400));
    checks.End();
}

TEST(AlsaDiagnostics, StayOffTheTerminal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartOnAMissingCard(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace apptest
