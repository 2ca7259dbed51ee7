// The window's national characters and alias files: View > Charset reads every text page of a run
// in the chosen variant (the view and the pages table), the pages table's context menu gives a
// RIC a variant of its own on its alias, both kept in the settings; View > Import aliases and
// Export aliases read and write the alias CSV files, a malformed one refused with its line.
#include <QAction>
#include <QMenu>
#include <fstream>
#include <functional>

#include "app/pages/aliases.h"
#include "app/pages/pages_model.h"
#include "app/pages/pages_window.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

class CharsetWindowTest : public PagesWindowTest {
  protected:
    Aliases& aliases() { return main.pages().aliases(); }
    QAction* ProgramCharset(const QString& code) {
        for (QAction* action : main.pages().Charset1->actions()) {
            if (!action->isSeparator() && action->data().toString() == code) return action;
        }
        ADD_FAILURE() << code.toStdString();
        return nullptr;
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (int row = 0; row < model().rowCount(); ++row) texts.push_back(model().page(row).text);
        return texts;
    }
};

const std::vector<pocsag::Page> kGermanPages = {
    {.ric = 1234567, .coding = pocsag::Coding::Alphanumeric, .text = "Stra~e ]ber"},
    {.ric = 8, .coding = pocsag::Coding::Numeric, .text = "1[]-U"},
    {.ric = 2097151, .coding = pocsag::Coding::Alphanumeric, .text = "R{ddning"},
};

TEST_F(CharsetWindowTest, TheProgramsCharsetReadsEveryTextPageOfARun) {
    // As received until one is chosen.
    ASSERT_TRUE(ProgramCharset("")->isChecked());
    UseWaveFile(kGermanPages);
    Press();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Stra~e ]ber", "1[]-U", "R{ddning"}));

    ProgramCharset("de")->trigger();
    EXPECT_TRUE(ProgramCharset("de")->isChecked());
    EXPECT_EQ(aliases().programCharset(), "de");
    model().Clear();
    Press();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Straße Über", "1[]-U", "Räddning"}));
    const std::vector<std::string> lines = MemoLines(main);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Data: Straße Über"), lines.end());

    // Kept: the next window starts with it.
    EXPECT_EQ(Aliases().programCharset(), "de");
    TMain next(debugpanel, driver, FixedClock());
    EXPECT_EQ(next.pages().aliases().programCharset(), "de");
    EXPECT_FALSE(aliases().SetProgramCharset("german"));
}

// The row's context menu gives its RIC a charset on its alias, before the program's choice.
TEST_F(CharsetWindowTest, AnAliasesCharsetIsChosenFromThePagesTable) {
    ProgramCharset("de")->trigger();
    UseWaveFile(kGermanPages);
    Press();
    PagesWindow& pages = OpenPages();
    const auto choose = [&pages](int row, const QString& code) {
        std::unique_ptr<QMenu> menu(pages.ContextMenu(row));
        auto* action = menu->findChild<QAction*>("PagesCharset:" + code);
        ASSERT_NE(action, nullptr) << code.toStdString();
        action->trigger();
    };
    choose(2, "se");
    EXPECT_EQ(aliases().charset(2097151), "se");
    EXPECT_EQ(aliases().name(2097151), "");
    {
        std::unique_ptr<QMenu> menu(pages.ContextMenu(2));
        EXPECT_TRUE(menu->findChild<QAction*>("PagesCharset:se")->isChecked());
        EXPECT_FALSE(menu->findChild<QAction*>("PagesCharset:")->isChecked());
    }
    choose(0, "us");
    EXPECT_EQ(Aliases().charset(1234567), "us");
    model().Clear();
    Press();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Stra~e ]ber", "1[]-U", "Räddning"}));
    // The program's choice again: the alias keeps nothing.
    choose(0, "");
    EXPECT_EQ(aliases().book().Find(1234567), nullptr);
    EXPECT_FALSE(aliases().SetCharset(8, "xx"));
    EXPECT_EQ(aliases().book().Find(8), nullptr);
}

TEST_F(CharsetWindowTest, AliasFilesAreImportedAndExported) {
    std::ofstream("pagermon.csv", std::ios::binary)
        << "\"id\",\"address\",\"alias\",\"agency\",\"icon\",\"color\",\"ignore\",\"pluginconf\","
           "\"onlyShowLoggedIn\"\n"
           "1,\"1234567\",\"Station, \"\"one\"\"\",\"Fire\",\"fire\",\"red\",0,\"{}\",0\n";
    aliases().SetName(8, "Eight");
    EXPECT_EQ(main.pages().ImportAliases("pagermon.csv"), std::nullopt);
    EXPECT_EQ(aliases().name(1234567), "Station, \"one\"");
    EXPECT_EQ(aliases().book().Find(1234567)->colour, "#ff0000");
    EXPECT_EQ(aliases().name(8), "Eight");
    EXPECT_EQ(Aliases().name(1234567), "Station, \"one\"");

    EXPECT_EQ(main.pages().ExportAliases("out.csv"), std::nullopt);
    std::ifstream in("out.csv", std::ios::binary);
    const std::string exported((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(exported,
              "ric,alias,colour,charset,announce\r\n"
              "8,Eight,,,0\r\n"
              "1234567,\"Station, \"\"one\"\"\",#ff0000,,0\r\n");

    std::ofstream("bad.csv", std::ios::binary) << "ric,alias\n9,nine,extra\n";
    EXPECT_EQ(main.pages().ImportAliases("bad.csv"),
              "The alias file's line 2 has 3 columns where its header has 2 columns.");
    EXPECT_EQ(aliases().name(9), "");
    EXPECT_NE(main.pages().ImportAliases("missing.csv"), std::nullopt);
}

// A charset chosen after the pages came: the rows in the table are read again from the text as
// received, the numeric page left as it is; a RIC's own variant wins over the program's, and
// going back to none gives the text as received.
TEST_F(CharsetWindowTest, AChangedCharsetRereadsTheRowsInTheTable) {
    ASSERT_TRUE(ProgramCharset("")->isChecked());
    UseWaveFile(kGermanPages);
    Press();
    const std::vector<std::string> received{"Stra~e ]ber", "1[]-U", "R{ddning"};
    ASSERT_EQ(Texts(), received);
    const struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> texts;
    } steps[] = {
        {"program de",
         [this] { ProgramCharset("de")->trigger(); },
         {"Straße Über", "1[]-U", "Räddning"}},
        {"program back to none", [this] { ProgramCharset("")->trigger(); }, received},
        {"one RIC de",
         [this] { EXPECT_TRUE(aliases().SetCharset(1234567, "de")); },
         {"Straße Über", "1[]-U", "R{ddning"}},
        {"program de, the RIC its own",
         [this] { ProgramCharset("de")->trigger(); },
         {"Straße Über", "1[]-U", "Räddning"}},
        {"the RIC back to the program's, program none",
         [this] {
             EXPECT_TRUE(aliases().SetCharset(1234567, ""));
             ProgramCharset("")->trigger();
         },
         received},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(Texts(), step.texts);
    }
    // What a row shows is what it holds.
    ProgramCharset("de")->trigger();
    EXPECT_EQ(model().data(model().index(0, PagesModel::kText)).toString(), "Straße Über");
    EXPECT_EQ(model().page(0).receivedText, "Stra~e ]ber");
    EXPECT_EQ(model().page(0).charset, "de");
    ProgramCharset("")->trigger();
}

}  // namespace
}  // namespace apptest
