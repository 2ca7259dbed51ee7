// What the window says when alerts go wrong: a rule's command or webhook that fails shows on the
// alerts indicator and the status line while decoding goes on; a rules file refused at start is
// said in a box that names the file and the fault, and the window decodes without rules.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <fstream>

#include "app/alerts/window_alerts.h"
#include "app/base/message_log.h"
#include "app_fixture.h"
#include "tests/alerts/test_http_server.h"

namespace apptest {
namespace {

// The rules file sits beside the settings, which outlive the test: it goes whatever happens.
class RulesFile {
  public:
    RulesFile() {
        // The settings folder is made with the first setting written; the test may come first.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    }
    ~RulesFile() { QFile::remove(path); }
    void Write(const std::string& text) const {
        std::ofstream file(path.toStdString());
        file << text;
        EXPECT_TRUE(file.good());
    }

    const QString path = WindowAlerts::DefaultRulesPath();
};

// Decodes the output pages from a file in a window made after the rules file was written.
void RunFile(TMain& window) {
    WriteWave("test.wav", pocsag::TransmitU8(kOutputPages));
    window.SetFromFile(true);
    window.findChild<QPushButton*>("onOff")->click();
    ASSERT_TRUE(WaitForFileRunEnd(window));
}

using AlertsFailureTest = MainWindowTest;

TEST_F(AlertsFailureTest, AFailedCommandAndARefusedWebhookAreSaidWhileDecodingGoesOn) {
    std::string refused;
    {
        // Bound, then closed: the port refuses connections on 127.0.0.1.
        TestHttpServer closed;
        refused = closed.Url();
    }
    const RulesFile rules;
    rules.Write(R"({"rules":[
        {"name":"Fire","match":{"text":"fire"},"actions":{"command":["false"]}},
        {"name":"Hook","match":{"ric":["1234567"]},
         "actions":{"post":")" +
                refused + R"(","post_retries":0}}]})");
    TMain window(debugpanel, driver, FixedClock());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    RunFile(window);
    // Every page shown, as without rules.
    EXPECT_EQ(MemoLines(window), ExpectedLines(kOutputPages));

    auto* indicator = window.findChild<QLabel*>("AlertsIndicator");
    ASSERT_NE(indicator, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(indicator->isVisible(), 10000);
    EXPECT_EQ(indicator->text(), "Alerts: failed");
    EXPECT_TRUE(indicator->toolTip().startsWith("Alert rule \""))
        << indicator->toolTip().toStdString();
    // Both failures reach the message log, each in its own sentence.
    const QString command = "Alert rule \"Fire\": its command false exited with status 1.";
    const QString post = "Alert rule \"Hook\": a page could not be posted to " +
                         QString::fromStdString(refused) + ": ";
    QTRY_VERIFY_WITH_TIMEOUT(window.messages().Text().contains(command), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(window.messages().Text().contains(post), 10000);
    EXPECT_TRUE(window.statusBar()->currentMessage().startsWith("Alert rule \""))
        << window.statusBar()->currentMessage().toStdString();
    // Nothing modal stands in the way.
    EXPECT_TRUE(ErrorBoxes().empty());

    // A second run decodes as the first did.
    window.findChild<QPushButton*>("onOff")->click();
    ASSERT_TRUE(WaitForFileRunEnd(window));
    EXPECT_EQ(MemoLines(window).size(), 2 * ExpectedLines(kOutputPages).size());
    window.close();
}

TEST_F(AlertsFailureTest, ARefusedRulesFileIsSaidInABoxAndTheWindowRunsWithoutRules) {
    const struct Case {
        const char* name;
        std::string text;
        std::string fault;
    } cases[] = {
        {"bad JSON", R"({"rules":[{"name":"x",)", "not a JSON file"},
        {"bad regex", R"({"rules":[{"name":"x","match":{"text":"fire("}}]})",
         "rule 1 (\"x\"): \"match.text\""},
        {"unknown field", R"({"rules":[{"name":"x","colour":"red"}]})",
         "rule 1 (\"x\"): \"colour\" is not a field of a rule"},
    };
    const RulesFile rules;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rules.Write(c.text);
        TMain window(debugpanel, driver, FixedClock());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(ErrorBoxes().size(), std::size_t{1}, 10000);
        const std::string said = ErrorBoxes().front()->text().toStdString();
        EXPECT_EQ(said.rfind("The rules file " + rules.path.toStdString() + " is refused: ", 0), 0u)
            << said;
        EXPECT_NE(said.find(c.fault), std::string::npos) << said;
        EXPECT_NE(said.find("Pages are decoded without alert rules"), std::string::npos) << said;
        CloseErrorBoxes();
        EXPECT_TRUE(window.alerts().rules().empty());
        RunFile(window);
        EXPECT_EQ(MemoLines(window), ExpectedLines(kOutputPages));
        window.close();
    }
}

}  // namespace
}  // namespace apptest
