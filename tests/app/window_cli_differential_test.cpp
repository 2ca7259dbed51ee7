// The window and pelorand-cli are one decoder behind two front ends: for every recording in
// tests/data, a file run in the window (offscreen) and the CLI on the same file give the same view
// lines, the same log and the same archive rows, with the classic decoder, the enhanced one and
// POCSAG with FLEX. Reception times differ (the window's clock is
// fixed here, the CLI's is the real one) and are masked on both sides before comparing.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/base/user_settings.h"
#include "outputs/archive_reader.h"
#include "tests/app/app_fixture.h"
#include "tests/cli/cli_runner.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Recordings() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(PELORAND_RECORDINGS)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".wav" || extension == ".flac"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A date with or without its time, in the classic locale's form, as "<time>".
std::string Masked(const std::string& text) {
    static const std::regex kWhen(R"(\d{1,4}[/.-]\d{1,2}[/.-]\d{1,4}( \d{1,2}:\d{2}(:\d{2})?)?)");
    return std::regex_replace(text, kWhen, "<time>");
}

std::vector<std::string> MaskedLines(const std::vector<std::string>& lines) {
    std::vector<std::string> masked;
    for (const std::string& line : lines) masked.push_back(Masked(line));
    return masked;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The archive's rows without their reception times and sources (the window's names the file by
// its name, the CLI's as given), one line each.
std::vector<std::string> ArchiveRows(const fs::path& path) {
    std::vector<std::string> rows;
    const auto problem =
        ReadArchive(path.string(), ArchiveFilter(), [&rows](const ArchivedPage& page) {
            std::ostringstream row;
            row << page.bitRate << ' ' << page.ric << ' ' << page.function << ' ' << page.type
                << ' ' << page.correctedBits << ' ' << page.damaged << ' ' << page.position << " ["
                << page.text << ']';
            rows.push_back(row.str());
        });
    EXPECT_FALSE(problem) << path << ": " << *problem;
    return rows;
}

using WindowCliDifferentialTest = MainWindowTest;

TEST_F(WindowCliDifferentialTest, EveryRecordingGivesTheSamePagesLogAndArchive) {
    const std::vector<fs::path> recordings = Recordings();
    ASSERT_GE(recordings.size(), 20u);
    // The decoders as the Decoder menu sets them, and as the command line asks for them.
    const struct {
        const char* mode;
        std::vector<const char*> menu;
        std::vector<std::string> flags;
        int leastPages;
    } modes[] = {
        {"classic", {}, {}, 10},
        {"enhanced", {"Enhanced1"}, {"--enhanced"}, 30},
        {"enhanced, POCSAG and FLEX",
         {"Enhanced1", "ProtocolAuto"},
         {"--enhanced", "--protocol", "auto"},
         30},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.mode);
        int pages = 0;
        for (const fs::path& recording : recordings) {
            SCOPED_TRACE(recording.string());
            const std::string name = recording.filename().string();
            const fs::path here = fs::current_path() / mode.mode;
            const fs::path windowDir = here / ("window-" + name);
            const fs::path cliDir = here / ("cli-" + name);
            fs::create_directories(windowDir);
            fs::create_directories(cliDir);
            fs::copy_file(recording, windowDir / name);
            fs::copy_file(recording, cliDir / name);

            std::vector<std::string> windowLines;
            {
                WindowOutputSettings outputs = main.pages().settings();
                outputs.archive = true;
                outputs.archivePath =
                    QString::fromStdString((windowDir / "archive.sqlite").string());
                const QString back = QDir::currentPath();
                QDir::setCurrent(QString::fromStdString(windowDir.string()));
                PelorandSettings().clear();
                TMain window(debugpanel, driver, FixedClock());
                for (const char* item : mode.menu) window.findChild<QAction*>(item)->trigger();
                window.pages().Apply(outputs);
                window.SetWaveFileName(QString::fromStdString(name));
                window.SetFromFile(true);
                window.findChild<QPushButton*>("onOff")->click();
                EXPECT_TRUE(WaitForFileRunEnd(window));
                windowLines = MemoLines(window);
                QDir::setCurrent(back);
            }
            std::vector<std::string> args = mode.flags;
            args.insert(args.end(), {"--archive", (cliDir / "archive.sqlite").string(), name});
            const CliResult cli = RunCli(args, cliDir);
            ASSERT_EQ(cli.status, 0) << cli.err;

            EXPECT_EQ(MaskedLines(windowLines), MaskedLines(Lines(cli.out)));
            EXPECT_EQ(Masked(ReadFile(windowDir / "pelorand.log")),
                      Masked(ReadFile(cliDir / "pelorand.log")));
            const std::vector<std::string> rows = ArchiveRows(windowDir / "archive.sqlite");
            EXPECT_EQ(rows, ArchiveRows(cliDir / "archive.sqlite"));
            pages += static_cast<int>(rows.size());
        }
        // The recordings hold pages: the comparison is not of empty outputs.
        EXPECT_GE(pages, mode.leastPages);
        std::printf("%s: %d pages alike from %zu recordings\n", mode.mode, pages,
                    recordings.size());
    }
}

}  // namespace
}  // namespace apptest
