// The window's alert rules: the highlight in the view and the pages table, the rules editor (its
// table, its test against a page, its refusals), and the window's own actions reaching the GUI
// thread from the decoding thread.
#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QWidget>
#include <fstream>
#include <thread>

#include "alerts/alert_stage.h"
#include "alerts/rules_file.h"
#include "app/alerts/rules_dialog.h"
#include "app/alerts/window_alerts.h"
#include "app/base/memo_view.h"
#include "app/pages/aliases.h"
#include "app/pages/pages_model.h"

namespace {

std::vector<AlertRule> Rules(const std::string& list) {
    std::string problem;
    auto rules = ParseRules(R"({"rules":)" + list + "}", problem);
    EXPECT_TRUE(rules) << problem;
    return rules ? *rules : std::vector<AlertRule>{};
}

QColor Background(const QPlainTextEdit& memo, int line) {
    return memo.document()->findBlockByNumber(line).blockFormat().background().color();
}

bool HasBackground(const QPlainTextEdit& memo, int line) {
    return memo.document()->findBlockByNumber(line).blockFormat().hasProperty(
        QTextFormat::BackgroundBrush);
}

// On the GUI thread and from another: a marked line has its colour, and the line after it none.
TEST(AlertsWindow, ViewShowsHighlightedLinesOnTheirColour) {
    for (const bool otherThread : {false, true}) {
        QPlainTextEdit memo;
        MemoView view(memo);
        const auto write = [&view] {
            view.AddLine("plain");
            view.AddMarkedLine("marked 1", "#ff8080");
            view.AddMarkedLine("marked 2", "#ff8080");
            view.AddLine("after");
        };
        if (otherThread) {
            std::thread(write).join();
            QTRY_COMPARE_WITH_TIMEOUT(memo.document()->blockCount(), 4, 5000);
        } else {
            write();
        }
        EXPECT_EQ(memo.toPlainText(), "plain\nmarked 1\nmarked 2\nafter");
        EXPECT_FALSE(HasBackground(memo, 0));
        EXPECT_EQ(Background(memo, 1), QColor("#ff8080"));
        EXPECT_EQ(Background(memo, 2), QColor("#ff8080"));
        EXPECT_FALSE(HasBackground(memo, 3)) << otherThread;
    }
}

TEST(AlertsWindow, PagesTableShowsTheHighlight) {
    Aliases aliases;
    PagesModel model(aliases);
    ArchivedPage marked;
    marked.ric = 5;
    marked.highlight = "#00ff00";
    ArchivedPage plain;
    plain.ric = 6;
    model.Add({marked, plain});
    for (int column = 0; column < PagesModel::kColumnCount; ++column) {
        EXPECT_EQ(model.data(model.index(0, column), Qt::BackgroundRole).value<QColor>(),
                  QColor("#00ff00"));
        EXPECT_FALSE(model.data(model.index(1, column), Qt::BackgroundRole).isValid());
    }
}

TEST(AlertsWindow, EditorShowsTheRulesAndKeepsWhatItHasNoColumnFor) {
    const std::vector<AlertRule> rules = Rules(R"([{"name":"Fire",
        "match":{"ric":["5","100-199"],"text":"fire","case_sensitive":true,"frequency":466075000,
                 "frequency_tolerance":500},
        "actions":{"highlight":"#ff8080","sound":true,"command":["notify-send","{text}"],
                   "command_timeout":3,"post":"http://127.0.0.1:9/x","post_retries":2}}])");
    RulesDialog dialog(rules, AliasBook(), nullptr);
    QTableWidget& table = dialog.table();
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.item(0, RulesDialog::kName)->text(), "Fire");
    EXPECT_EQ(table.item(0, RulesDialog::kRic)->text(), "5, 100-199");
    EXPECT_EQ(table.item(0, RulesDialog::kText)->text(), "fire");
    EXPECT_EQ(table.item(0, RulesDialog::kFrequency)->text(), "466075000");
    EXPECT_EQ(table.item(0, RulesDialog::kHighlight)->text(), "#ff8080");
    EXPECT_EQ(table.item(0, RulesDialog::kSound)->checkState(), Qt::Checked);
    EXPECT_EQ(table.item(0, RulesDialog::kNotify)->checkState(), Qt::Unchecked);
    EXPECT_EQ(table.item(0, RulesDialog::kCommand)->text(), R"(["notify-send","{text}"])");
    const auto again = dialog.Rules();
    ASSERT_TRUE(again) << dialog.message().toStdString();
    EXPECT_EQ(RulesJson(*again), RulesJson(rules));
}

TEST(AlertsWindow, EditorAddsEditsRemovesAndRefuses) {
    RulesDialog dialog({}, AliasBook(), nullptr);
    QTableWidget& table = dialog.table();
    dialog.AddRow();
    dialog.AddRow();
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.item(0, RulesDialog::kName)->text(), "Rule 1");
    EXPECT_EQ(table.item(1, RulesDialog::kName)->text(), "Rule 2");
    table.item(1, RulesDialog::kRic)->setText("12a");
    EXPECT_FALSE(dialog.Rules());
    EXPECT_EQ(dialog.message(),
              "rule 2 (\"Rule 2\"): \"match.ric\" is not a RIC or a range such as \"100-199\": "
              "12a");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    table.item(1, RulesDialog::kRic)->setText("7");
    table.item(1, RulesDialog::kCommand)->setText("rm -rf /");
    EXPECT_FALSE(dialog.Rules());
    EXPECT_EQ(dialog.message(),
              "rule 2 (\"Rule 2\"): \"actions.command\" must be a list: the "
              "program, then its arguments");
    table.item(1, RulesDialog::kCommand)->setText(R"(["logger", "{ric}"])");
    table.setCurrentCell(0, 0);
    dialog.RemoveRows();
    ASSERT_EQ(table.rowCount(), 1);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialog.kept().size(), 1u);
    EXPECT_EQ(dialog.kept()[0].name, "Rule 2");
    EXPECT_EQ(dialog.kept()[0].command, (std::vector<std::string>{"logger", "{ric}"}));
}

TEST(AlertsWindow, TestAgainstTypedAndSelectedPages) {
    AliasBook aliases;
    aliases.Set(42, AliasEntry{"Station", "", "", false});
    std::optional<ArchivedPage> selected;
    RulesDialog dialog(Rules(R"([{"name":"fire","match":{"text":"fire"}},
                                 {"name":"station","match":{"alias":"station"}},
                                 {"name":"flex","match":{"protocol":"flex"}}])"),
                       aliases, [&] { return selected; });
    dialog.testRic().setText("42");
    dialog.testText().setText("Big FIRE");
    dialog.TestTyped();
    EXPECT_EQ(dialog.message(), "Matching rules: fire, station");
    dialog.testRic().setText("");
    dialog.testText().setText("quiet");
    dialog.TestTyped();
    EXPECT_EQ(dialog.message(), "No rule matches this page.");
    dialog.testRic().setText("x");
    dialog.TestTyped();
    EXPECT_EQ(dialog.message(), "The RIC to try must be a whole number.");
    dialog.TestSelected();
    EXPECT_EQ(dialog.message(), "Select a page in the pages table first.");
    selected = ArchivedPage{};
    selected->protocol = Protocol::kFlex;
    selected->text = "fire";
    dialog.TestSelected();
    EXPECT_EQ(dialog.message(), "Matching rules: fire, flex");
}

class CountingSink final : public PageSink {
  public:
    void Accept(const PageRecord&) override {}
};

// A page decoded on another thread: its notification and sound come on the GUI thread.
TEST(AlertsWindow, WindowActionsComeOnTheGuiThread) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("rules.json");
    std::ofstream(path.toStdString()) << R"({"rules":[
        {"name":"Fire","match":{"text":"fire"},"actions":{"sound":true,"notify":true}},
        {"name":"Quiet","match":{"ric":1}}]})";
    CountingSink sink;
    AlertStage stage(sink);
    QWidget window;
    QMenu menu;
    WindowAlerts alerts(window, menu, stage, path, nullptr);
    EXPECT_EQ(alerts.problem(), "");
    ASSERT_EQ(alerts.rules().size(), 2u);
    QSignalSpy notified(&alerts, &WindowAlerts::notified);
    std::thread([&stage] {
        PageRecord page;
        page.ric = 1234567;
        page.text = "fire at the mill";
        stage.Accept(page);
    }).join();
    QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, 5000);
    EXPECT_EQ(notified[0][0].toString(), "Fire");
    EXPECT_EQ(notified[0][1].toString(), "1234567: fire at the mill");
    EXPECT_EQ(alerts.sounds(), 1);
    EXPECT_EQ(alerts.notifications(), 1);
}

TEST(AlertsWindow, BadRulesFileIsSaidNotApplied) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("rules.json");
    std::ofstream(path.toStdString()) << R"({"rules":[{"name":"x","match":{"protocol":"x"}}]})";
    CountingSink sink;
    AlertStage stage(sink);
    QWidget window;
    QMenu menu;
    WindowAlerts alerts(window, menu, stage, path, nullptr);
    EXPECT_TRUE(alerts.rules().empty());
    EXPECT_EQ(alerts.problem().toStdString(),
              "the rules file " + path.toStdString() +
                  " is refused: rule 1 (\"x\"): \"match.protocol\" must be \"pocsag\" or \"flex\"");
}

}  // namespace
