#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/capture_format.h"
#include "tests/support/recording_view.h"

namespace apptest {

const std::vector<pocsag::Page> kOutputPages = {
    {.ric = 1234567, .coding = pocsag::Coding::Alphanumeric, .text = "FIRE at station 3"},
    {.ric = 8, .coding = pocsag::Coding::Numeric, .text = "0123"},
    {.ric = 2097151, .coding = pocsag::Coding::Alphanumeric, .text = "test call"},
};

using pocsag::Coding;

WorkingDirectory::WorkingDirectory() : previous_(std::filesystem::current_path()) {
    std::string name = (std::filesystem::temp_directory_path() / "pelorand-app-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary directory");
    path_ = name;
    std::filesystem::current_path(path_);
}

WorkingDirectory::~WorkingDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {
void Put(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}
}  // namespace

void WriteWave(const std::filesystem::path& path, const std::vector<std::uint8_t>& samples,
               std::uint32_t sampleRate) {
    std::ofstream out(path, std::ios::binary);
    const auto size = static_cast<std::uint32_t>(samples.size());
    out.write("RIFF", 4);
    Put(out, 36 + size, 4);
    out.write("WAVEfmt ", 8);
    Put(out, 16, 4);
    Put(out, 1, 2);  // PCM
    Put(out, 1, 2);  // mono
    Put(out, sampleRate, 4);
    Put(out, sampleRate, 4);  // bytes per second
    Put(out, 1, 2);           // block alignment
    Put(out, 8, 2);           // bits per sample
    out.write("data", 4);
    Put(out, size, 4);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(size));
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {
std::string ShownText(const pocsag::Page& page) {
    std::string text = page.text;
    if (page.coding == Coding::Numeric) {
        while (text.size() % 5 != 0) text += ' ';
    }
    return text;
}
const char* Label(const pocsag::Page& page) {
    return page.coding == Coding::Numeric ? "Nummeric" : "Alphanummeric";
}
}  // namespace

std::vector<std::string> ExpectedLines(const std::vector<pocsag::Page>& pages, bool numeric,
                                       bool alphanumeric) {
    std::vector<std::string> lines = {FixedReceptionLine(), ""};
    for (const pocsag::Page& page : pages) {
        if (page.coding == Coding::ToneOnly) continue;
        if (page.coding == Coding::Numeric ? !numeric : !alphanumeric) continue;
        lines.push_back(FixedReceptionLine());
        lines.push_back(std::string(Label(page)) + "  RIC=" + std::to_string(page.ric));
        lines.push_back("Data: " + ShownText(page));
        lines.push_back("");
    }
    return lines;
}

std::string ExpectedLog(const std::vector<pocsag::Page>& pages) {
    std::string log;
    for (const pocsag::Page& page : pages) {
        if (page.coding == Coding::ToneOnly) continue;
        log += std::string(Label(page)) + "  RIC=" + std::to_string(page.ric) +
               "  Data: " + ShownText(page) + "\r\n";
    }
    return log;
}

std::vector<std::string> MemoLines(const QWidget& window) {
    const auto* memo = window.findChild<QPlainTextEdit*>("Memo1");
    if (!memo || memo->document()->isEmpty()) return {};
    std::vector<std::string> lines;
    for (const QString& line : memo->toPlainText().split('\n')) lines.push_back(line.toStdString());
    return lines;
}

std::vector<QMessageBox*> ErrorBoxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->windowTitle() == "Error") boxes.push_back(box);
    }
    return boxes;
}

void CloseErrorBoxes() {
    // Closing a box opens the next one waiting, if any.
    EXPECT_TRUE(QTest::qWaitFor([] {
        for (QMessageBox* box : ErrorBoxes()) box->close();
        return ErrorBoxes().empty();
    }));
}

bool WaitForFileRunEnd(const TMain& window) {
    return QTest::qWaitFor([&window] { return !(window.fromFile() && window.runActive()); },
                           kFileRunPatience);
}

void MainWindowTest::Press() {
    Click();
    EXPECT_TRUE(WaitForFileRunEnd(main)) << "the file run did not end";
}

void MainWindowTest::UseWaveFile(const std::vector<pocsag::Page>& pages) {
    WriteWave("test.wav", pocsag::TransmitU8(pages));
    main.SetFromFile(true);
}

void MainWindowTest::Record(const std::vector<std::uint8_t>& samples) {
    constexpr auto kBuffer = static_cast<std::size_t>(capture::kBufferSize);
    for (std::size_t at = 0; at < samples.size(); at += kBuffer) {
        // The last buffer is filled up with silence: the device hands over whole buffers.
        std::vector<std::uint8_t> buffer(kBuffer, 128);
        std::copy(
            samples.begin() + static_cast<std::ptrdiff_t>(at),
            samples.begin() + static_cast<std::ptrdiff_t>(std::min(samples.size(), at + kBuffer)),
            buffer.begin());
        if (!driver.Complete(buffer)) return;
    }
}

}  // namespace apptest
