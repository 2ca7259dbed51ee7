// View > Pages: every page of a run becomes a row (from file runs and from the capture thread),
// the rows sort by any column, the filter box finds plain text or a regular expression in RIC,
// alias or text, aliases typed into the table are kept in the settings, Copy, Clear (after asking)
// and the CSV and JSON exports (parsed back here) give the rows shown or selected, the context
// menu, the table is capped as the view is, new rows come into view, and the window opens again
// at start.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/pages/aliases.h"
#include "app/pages/page_export.h"
#include "app/pages/pages_filter.h"
#include "app/pages/pages_model.h"
#include "app/pages/pages_window.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

const std::vector<pocsag::Page>& kPages = kOutputPages;

ArchivedPage Row(std::int32_t ric, std::string text, std::int64_t ms, bool damaged = false,
                 double position = -1.0) {
    ArchivedPage page;
    page.receivedMs = ms;
    page.bitRate = 1200;
    page.ric = ric;
    page.function = 3;
    page.type = "Alphanummeric";
    page.text = std::move(text);
    page.correctedBits = damaged ? 3 : 1;
    page.damaged = damaged;
    page.source = "night.wav";
    page.position = position;
    return page;
}

ArchivedPage FlexRow(std::int32_t capcode, std::string text, std::int64_t ms, int cycle, int frame,
                     std::int32_t group = 0, bool incomplete = false) {
    ArchivedPage page = Row(capcode, std::move(text), ms, incomplete);
    page.protocol = Protocol::kFlex;
    page.bitRate = 6400;
    page.mode = "FLEX 6400/4";
    page.function = 0;
    page.type = "Alphanumeric";
    page.cycle = cycle;
    page.frame = frame;
    page.group = group;
    page.incomplete = incomplete;
    return page;
}

std::vector<std::string> Column(const QAbstractItemModel& model, int column) {
    std::vector<std::string> cells;
    for (int row = 0; row < model.rowCount(); ++row)
        cells.push_back(model.index(row, column).data().toString().toStdString());
    return cells;
}

std::vector<std::string> Texts(const std::vector<const ArchivedPage*>& pages) {
    std::vector<std::string> texts;
    for (const ArchivedPage* page : pages) texts.push_back(page->text);
    return texts;
}

// RFC 4180, as a spreadsheet reads it: quoted fields may hold commas, quotes and line ends.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& field = rows.back().back();
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            rows.emplace_back(1);
        } else {
            field += c;
        }
    }
    if (rows.back() == std::vector<std::string>(1)) rows.pop_back();
    return rows;
}

// Exports the shown rows to a file in the working directory and reads it back.
std::string Exported(const PagesWindow& pages, const char* name, bool json) {
    const auto failure = json ? pages.ExportJson(name) : pages.ExportCsv(name);
    EXPECT_FALSE(failure) << failure->toStdString();
    return ReadFile(name);
}

class PagesTest : public PagesWindowTest {};

TEST_F(PagesTest, AFileRunGivesOneRowPerPageWithItsPlaceInTheRecording) {
    UseWaveFile(kPages);
    Press();
    // The view is as it always was.
    EXPECT_EQ(MemoLines(main), ExpectedLines(kPages));
    ASSERT_EQ(model().rowCount(), 3);
    EXPECT_EQ(Column(model(), PagesModel::kRic),
              (std::vector<std::string>{"1234567", "8", "2097151"}));
    EXPECT_EQ(Column(model(), PagesModel::kType),
              (std::vector<std::string>{"Alphanummeric", "Nummeric", "Alphanummeric"}));
    EXPECT_EQ(Column(model(), PagesModel::kText),
              (std::vector<std::string>{"FIRE at station 3", "0123 ", "test call"}));
    EXPECT_EQ(Column(model(), PagesModel::kBitRate),
              (std::vector<std::string>{"512", "512", "512"}));
    EXPECT_EQ(Column(model(), PagesModel::kMark), (std::vector<std::string>{"", "", ""}));
    double last = 0.0;
    for (int row = 0; row < 3; ++row) {
        const ArchivedPage& page = model().page(row);
        EXPECT_EQ(page.source, "test.wav");
        EXPECT_GT(page.position, last);
        last = page.position;
        EXPECT_FALSE(model().index(row, PagesModel::kPosition).data().toString().isEmpty());
    }
    // The next run adds its rows below.
    Press();
    EXPECT_EQ(model().rowCount(), 6);
}

TEST_F(PagesTest, PagesFromTheCaptureThreadArriveInOrderWithoutAPosition) {
    Press();
    std::thread([this] { Record(pocsag::TransmitU8(kPages)); }).join();
    ASSERT_TRUE(QTest::qWaitFor([this] { return model().rowCount() == 3; }));
    EXPECT_EQ(Column(model(), PagesModel::kRic),
              (std::vector<std::string>{"1234567", "8", "2097151"}));
    EXPECT_EQ(Column(model(), PagesModel::kPosition), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(model().page(0).source, "default recording device");
    Press();
}

TEST(PagesModelRows, ShowTheirFieldsAndKeepTheNewestUpToTheCap) {
    Aliases aliases;
    PagesModel model(aliases, 5);
    model.Add({Row(1, "one", 1000, true, 5.34), Row(2, "two", 2000, false, 83.44),
               Row(3, "three", 3000, false, 3723.4)});
    EXPECT_EQ(Column(model, PagesModel::kMark), (std::vector<std::string>{"[damaged]", "", ""}));
    EXPECT_EQ(Column(model, PagesModel::kPosition),
              (std::vector<std::string>{"0:05.3", "1:23.4", "1:02:03.4"}));
    EXPECT_EQ(model.index(0, PagesModel::kTime).data().toString(), ShownTime(1000));
    model.Add({Row(4, "four", 4000), Row(5, "five", 5000), Row(6, "six", 6000)});
    EXPECT_EQ(Column(model, PagesModel::kText),
              (std::vector<std::string>{"two", "three", "four", "five", "six"}));
    std::vector<ArchivedPage> many;
    for (int i = 0; i < 8; ++i) many.push_back(Row(i, "many " + std::to_string(i), 10000 + i));
    model.Add(std::move(many));
    EXPECT_EQ(Column(model, PagesModel::kText),
              (std::vector<std::string>{"many 3", "many 4", "many 5", "many 6", "many 7"}));
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(PagesModel::kMaxRows, MemoView::kMaxLines);
}

TEST_F(PagesTest, TheTableSortsByAnyColumnAsItsValuesSort) {
    model().Add({Row(300, "b", 3000, false, 100.0), Row(20, "c", 1000, true, 9.5),
                 Row(1000, "a", 2000, false, 10.0)});
    PagesWindow& pages = OpenPages();
    QHeaderView& header = *pages.table().horizontalHeader();
    const struct {
        int column;
        Qt::SortOrder order;
        std::vector<std::string> texts;
    } cases[] = {
        {PagesModel::kRic, Qt::AscendingOrder, {"c", "b", "a"}},  // 20 < 300 < 1000, not as text
        {PagesModel::kRic, Qt::DescendingOrder, {"a", "b", "c"}},
        {PagesModel::kTime, Qt::AscendingOrder, {"c", "a", "b"}},
        {PagesModel::kPosition, Qt::AscendingOrder, {"c", "a", "b"}},  // 9.5 < 10 < 100
        {PagesModel::kText, Qt::AscendingOrder, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        header.setSortIndicator(c.column, c.order);
        EXPECT_EQ(Texts(pages.ShownPages()), c.texts);
    }
    // The damaged page first or last; the others, equal by this column, in either order.
    header.setSortIndicator(PagesModel::kMark, Qt::DescendingOrder);
    EXPECT_EQ(pages.ShownPages().front()->text, "c");
    header.setSortIndicator(PagesModel::kMark, Qt::AscendingOrder);
    EXPECT_EQ(pages.ShownPages().back()->text, "c");
}

TEST_F(PagesTest, TheFilterFindsPlainTextInRicAliasOrText) {
    model().Add({Row(1234567, "FIRE at station 3", 1000), Row(8, "0123", 2000),
                 Row(2097151, "call (a+b) now", 3000), Row(4711, "nothing", 4000)});
    main.pages().aliases().SetName(4711, "Water works");
    PagesWindow& pages = OpenPages();
    auto* box = pages.findChild<QLineEdit*>("PagesFilter");
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(pages.findChild<QCheckBox*>("PagesRegex")->isChecked());
    const struct {
        const char* text;
        std::vector<std::string> texts;
        const char* count;
    } cases[] = {
        {"", {"FIRE at station 3", "0123", "call (a+b) now", "nothing"}, "4 pages"},
        {"fire", {"FIRE at station 3"}, "1 of 4 pages"},       // text, case ignored
        {"(a+b)", {"call (a+b) now"}, "1 of 4 pages"},         // a pasted text finds itself
        {"WATER", {"nothing"}, "1 of 4 pages"},                // alias
        {"2097", {"call (a+b) now"}, "1 of 4 pages"},          // part of a RIC
        {"^8$", {}, "0 of 4 pages"},                           // no pattern, just characters
        {"3", {"FIRE at station 3", "0123"}, "2 of 4 pages"},  // text and RIC 1234567
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QTest::keyClicks(box, "x");  // typed, then replaced: the filter follows every edit
        box->setText(c.text);
        EXPECT_EQ(Texts(pages.ShownPages()), c.texts);
        EXPECT_EQ(pages.countText(), c.count);
    }
    // A text of any length and any characters is only looked for.
    box->setText(QString(200, '(') + "a" + QString(200, ')'));
    EXPECT_EQ(pages.ShownPages().size(), 0u);
    EXPECT_EQ(pages.countText(), "0 of 4 pages");
}

TEST_F(PagesTest, TheFilterMatchesRicAliasOrTextAsARegularExpression) {
    model().Add({Row(1234567, "FIRE at station 3", 1000), Row(8, "0123", 2000),
                 Row(2097151, "test call", 3000), Row(4711, "nothing", 4000)});
    main.pages().aliases().SetName(4711, "Water works");
    PagesWindow& pages = OpenPages();
    auto* box = pages.findChild<QLineEdit*>("PagesFilter");
    ASSERT_NE(box, nullptr);
    pages.findChild<QCheckBox*>("PagesRegex")->click();
    const struct {
        const char* pattern;
        std::vector<std::string> texts;
        const char* count;
    } cases[] = {
        {"", {"FIRE at station 3", "0123", "test call", "nothing"}, "4 pages"},
        {"fire", {"FIRE at station 3"}, "1 of 4 pages"},           // text, case ignored
        {"^8$", {"0123"}, "1 of 4 pages"},                         // RIC
        {"water", {"nothing"}, "1 of 4 pages"},                    // alias
        {"^(8|2097151)$", {"0123", "test call"}, "2 of 4 pages"},  // RICs
        {"3", {"FIRE at station 3", "0123"}, "2 of 4 pages"},      // text and RIC 1234567
        {"no such page", {}, "0 of 4 pages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        QTest::keyClicks(box, "x");  // typed, then replaced: the filter follows every edit
        box->setText(c.pattern);
        EXPECT_EQ(Texts(pages.ShownPages()), c.texts);
        EXPECT_EQ(pages.countText(), c.count);
    }
    // A pattern that is not a regular expression hides nothing and says why.
    box->setText("fire(");
    EXPECT_EQ(pages.ShownPages().size(), 4u);
    EXPECT_TRUE(pages.countText().startsWith("Not a regular expression"))
        << pages.countText().toStdString();
    // Too complex a pattern is refused the same way, and a hostile one on a long text ends.
    box->setText(QString(200, '(') + "a" + QString(200, ')'));
    EXPECT_EQ(pages.ShownPages().size(), 4u);
    EXPECT_EQ(pages.countText(), "Too complex a pattern: groups nested more than 100 deep");
    model().Add({Row(99, std::string(100000, 'a') + "\xE9", 4500)});
    box->setText("(a|aa)*b");
    EXPECT_EQ(pages.ShownPages().size(), 0u);
    box->setText("^(a|aa)+.$");
    EXPECT_EQ(pages.ShownPages().size(), 1u);
    // New pages are filtered as they arrive.
    box->setText("alarm");
    model().Add({Row(5, "alarm 1", 5000), Row(6, "quiet", 6000)});
    EXPECT_EQ(Texts(pages.ShownPages()), std::vector<std::string>{"alarm 1"});
    // Unticked, the same text is plain again; the choice is remembered.
    box->setText("^8$");
    EXPECT_EQ(Texts(pages.ShownPages()), std::vector<std::string>{"0123"});
    pages.findChild<QCheckBox*>("PagesRegex")->click();
    EXPECT_TRUE(pages.ShownPages().empty());
    pages.findChild<QCheckBox*>("PagesRegex")->click();
    PagesWindow later(model(), main.pages().aliases(), [] {});
    EXPECT_TRUE(later.findChild<QCheckBox*>("PagesRegex")->isChecked());
}

// FLEX rows show their capcodes as nine digits, their mode, cycle and frame, group and fragment
// state, and the filter and the sort find them by these.
TEST_F(PagesTest, FlexRowsShowTheirFieldsAndTheFilterFindsThem) {
    model().Add({Row(123456, "pocsag", 1000), FlexRow(123456, "flex", 2000, 4, 10),
                 FlexRow(555555, "group", 3000, 4, 11, 2029570),
                 FlexRow(1075810303, "partial", 4000, -1, -1, 0, true)});
    EXPECT_EQ(Column(model(), PagesModel::kRic),
              (std::vector<std::string>{"123456", "000123456", "000555555", "1075810303"}));
    EXPECT_EQ(Column(model(), PagesModel::kProtocol),
              (std::vector<std::string>{"POCSAG", "FLEX 6400/4", "FLEX 6400/4", "FLEX 6400/4"}));
    EXPECT_EQ(Column(model(), PagesModel::kFrame),
              (std::vector<std::string>{"", "04.010", "04.011", ""}));
    EXPECT_EQ(Column(model(), PagesModel::kGroup),
              (std::vector<std::string>{"", "", "002029570", ""}));
    EXPECT_EQ(Column(model(), PagesModel::kMark),
              (std::vector<std::string>{"", "", "", "[damaged] [incomplete]"}));
    PagesWindow& pages = OpenPages();
    auto* box = pages.findChild<QLineEdit*>("PagesFilter");
    ASSERT_NE(box, nullptr);
    pages.findChild<QCheckBox*>("PagesRegex")->click();  // anchored patterns tell RICs apart
    const struct {
        const char* pattern;
        std::vector<std::string> texts;
    } cases[] = {
        {"^000123456$", {"flex"}},                    // the capcode as peers print it
        {"^123456$", {"pocsag"}},                     // the POCSAG RIC as it always was
        {"flex 6400", {"flex", "group", "partial"}},  // the mode
        {"^pocsag$", {"pocsag"}},                     // the text, and the protocol
        {"2029570", {"group"}},                       // the group
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        box->setText(c.pattern);
        EXPECT_EQ(Texts(pages.ShownPages()), c.texts);
    }
    box->setText("");
    QHeaderView& header = *pages.table().horizontalHeader();
    header.setSortIndicator(PagesModel::kRic, Qt::DescendingOrder);
    EXPECT_EQ(Texts(pages.ShownPages())[0], "partial");  // by the number, not the shown text
    EXPECT_EQ(Texts(pages.ShownPages())[1], "group");
    header.setSortIndicator(PagesModel::kFrame, Qt::DescendingOrder);
    EXPECT_EQ(Texts(pages.ShownPages())[0], "group");
    EXPECT_EQ(Texts(pages.ShownPages())[1], "flex");

    header.setSortIndicator(PagesModel::kTime, Qt::AscendingOrder);
    const auto csv = ParseCsv(Exported(pages, "flex.csv", false));
    ASSERT_EQ(csv.size(), 5u);
    const auto flexFields = [&csv](std::size_t row) {
        return std::vector<std::string>(csv[row].end() - 8, csv[row].end() - 1);
    };
    EXPECT_EQ(flexFields(1), (std::vector<std::string>{"pocsag", "", "", "", "", "", ""}));
    EXPECT_EQ(flexFields(3), (std::vector<std::string>{"flex", "FLEX 6400/4", "000555555", "4",
                                                       "11", "002029570", "0"}));
    EXPECT_EQ(flexFields(4),
              (std::vector<std::string>{"flex", "FLEX 6400/4", "1075810303", "", "", "", "1"}));
    const auto json = nlohmann::json::parse(Exported(pages, "flex.json", true));
    ASSERT_EQ(json.size(), 4u);
    EXPECT_FALSE(json[0].contains("protocol"));
    EXPECT_EQ(json[2]["capcode"], "000555555");
    EXPECT_EQ(json[2]["group"], "002029570");
    EXPECT_EQ(json[2]["mode"], "FLEX 6400/4");
    EXPECT_EQ(json[3]["incomplete"], true);
}

TEST_F(PagesTest, AliasesAreTypedIntoTheTableAndRemembered) {
    model().Add({Row(1234567, "first", 1000), Row(8, "second", 2000), Row(1234567, "third", 3000)});
    PagesWindow& pages = OpenPages();
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    QTableView& table = pages.table();
    // Typed into the cell, as a user does: select it, type, Enter.
    const QModelIndex cell = table.model()->index(0, PagesModel::kAlias);
    table.setCurrentIndex(cell);
    table.edit(cell);
    auto* editor = table.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "Fire brigade north");
    QTest::keyClick(editor, Qt::Key_Return);
    // The table takes the typed name once the editor has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.pages().aliases().names().empty(); }));
    // Every row of that RIC shows it, no other.
    EXPECT_EQ(Column(model(), PagesModel::kAlias),
              (std::vector<std::string>{"Fire brigade north", "", "Fire brigade north"}));
    // Through the model as well, any characters, and an empty name removes one.
    ASSERT_TRUE(table.model()->setData(table.model()->index(1, PagesModel::kAlias),
                                       "  Pager 8 S\u00fcd  "));
    EXPECT_EQ(main.pages().aliases().name(8), "Pager 8 S\u00fcd");
    // Kept in the settings: a new window (and its table) knows them.
    Aliases later;
    EXPECT_EQ(later.name(1234567), "Fire brigade north");
    EXPECT_EQ(later.name(8), "Pager 8 S\u00fcd");
    ASSERT_TRUE(table.model()->setData(table.model()->index(1, PagesModel::kAlias), ""));
    EXPECT_EQ(Aliases().names().size(), 1u);
    TMain next(debugpanel, driver, FixedClock());
    EXPECT_EQ(next.pages().aliases().name(1234567), "Fire brigade north");
}

TEST_F(PagesTest, ExportsGiveTheShownRowsAsCsvAndJson) {
    ArchivedPage fromRadio = Row(8, "line one\r\nline two", 1781563806000);
    fromRadio.frequencyHz = 466075000;
    model().Add({Row(1234567, "He said \"hi\", then left", 1781563805000, true, 12.3456), fromRadio,
                 Row(42, "plain", 1781563807000)});
    EXPECT_EQ(Column(model(), PagesModel::kFrequency),
              (std::vector<std::string>{"", "466.075 MHz", ""}));
    main.pages().aliases().SetName(1234567, "Fire, S\u00fcd \"north\"");
    PagesWindow& pages = OpenPages();
    pages.findChild<QLineEdit*>("PagesFilter")->setText("466.075 mhz");  // the channel
    EXPECT_EQ(Texts(pages.ShownPages()), std::vector<std::string>{"line one\r\nline two"});
    pages.findChild<QCheckBox*>("PagesRegex")->click();
    pages.findChild<QLineEdit*>("PagesFilter")->setText("^(1234567|8)$");
    pages.table().horizontalHeader()->setSortIndicator(PagesModel::kRic, Qt::AscendingOrder);

    const auto csv = ParseCsv(Exported(pages, "pages.csv", false));
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_EQ(csv[0], (std::vector<std::string>{"time", "position", "baud", "ric", "alias",
                                                "function", "type", "text", "corrected_bits",
                                                "damaged", "protocol", "mode", "capcode", "cycle",
                                                "frame", "group", "incomplete", "frequency"}));
    EXPECT_EQ(csv[1], (std::vector<std::string>{"2026-06-15T22:50:06Z", "", "1200", "8", "", "3",
                                                "Alphanummeric", "line one\r\nline two", "1", "0",
                                                "pocsag", "", "", "", "", "", "", "466075000"}));
    EXPECT_EQ(csv[2], (std::vector<std::string>{"2026-06-15T22:50:05Z", "12.346", "1200", "1234567",
                                                "Fire, S\u00fcd \"north\"", "3", "Alphanummeric",
                                                "He said \"hi\", then left", "3", "1", "pocsag", "",
                                                "", "", "", "", "", ""}));

    const auto json = nlohmann::json::parse(Exported(pages, "pages.json", true));
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0]["ric"], 8);
    EXPECT_EQ(json[0]["text"], "line one\r\nline two");
    EXPECT_FALSE(json[0].contains("alias"));
    EXPECT_EQ(json[0]["source"], "night.wav");
    EXPECT_EQ(json[0]["frequency"], 466075000);
    EXPECT_FALSE(json[1].contains("frequency"));
    EXPECT_FALSE(json[0].contains("position"));
    EXPECT_EQ(json[1]["ric"], 1234567);
    EXPECT_EQ(json[1]["alias"], "Fire, S\u00fcd \"north\"");
    EXPECT_EQ(json[1]["text"], "He said \"hi\", then left");
    EXPECT_EQ(json[1]["time"], "2026-06-15T22:50:05Z");
    EXPECT_EQ(json[1]["baud"], 1200);
    EXPECT_EQ(json[1]["uncorrectable"], true);
    EXPECT_DOUBLE_EQ(json[1]["position"].get<double>(), 12.346);

    // A file that cannot be written is said so; nothing is half written.
    const auto failure = pages.ExportCsv(QDir::currentPath());
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith("Cannot write ")) << failure->toStdString();
}

TEST_F(PagesTest, EachControlHasItsOwnAccelerator) {
    model().Add({Row(8, "one", 1000)});
    PagesWindow& pages = OpenPages();
    pages.FilterByRic(0);  // shows the button that ends it
    std::map<QChar, QString> taken;
    const auto take = [&taken](const QString& text) {
        const qsizetype at = text.indexOf('&');
        ASSERT_GE(at, 0) << text.toStdString();
        const QChar key = text.at(at + 1).toLower();
        EXPECT_FALSE(taken.contains(key))
            << text.toStdString() << " and " << taken[key].toStdString();
        taken[key] = text;
    };
    for (const QAbstractButton* button : pages.findChildren<QAbstractButton*>()) {
        // The filter box's own clear button is reached by the keyboard as the box is.
        if (button->parent() == &pages) take(button->text());
    }
    for (const QLabel* label : pages.findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) take(label->text());
    }
    EXPECT_GE(taken.size(), 8u);
}

TEST_F(PagesTest, CopyTakesTheSelectedRowsOrAllShownAndCtrlFFindsTheFilter) {
    model().Add({Row(1, "one", 1000), Row(2, "two", 2000), Row(3, "three", 3000)});
    PagesWindow& pages = OpenPages();
    pages.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pages));
    const auto line = [this](int row) {
        QStringList cells;
        for (int column = 0; column < PagesModel::kColumnCount; ++column)
            cells << model().index(row, column).data().toString();
        return cells.join('\t') + '\n';
    };
    EXPECT_EQ(pages.CopyText(), line(0) + line(1) + line(2));
    pages.table().selectRow(2);
    pages.findChild<QPushButton*>("PagesCopy")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), line(2));
    // Ctrl+C in the table takes whole rows, every row selected, not the current cell.
    QApplication::clipboard()->clear();
    pages.table().selectionModel()->select(pages.table().model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pages.table().setFocus();
    QTest::keyClick(&pages.table(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), line(0) + line(2));
    // In the filter box, Ctrl+C is the box's own.
    auto* box = pages.findChild<QLineEdit*>("PagesFilter");
    box->setText("one");
    box->selectAll();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "one");
    // Ctrl+F from the table goes back to the filter, its text selected for a new search.
    pages.table().setFocus();
    box->deselect();
    QTest::keyClick(&pages.table(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->selectedText(), "one");
}

TEST_F(PagesTest, ClearAsksFirstAndRemovesOnlyTheRowsShown) {
    model().Add({Row(1, "alarm one", 1000), Row(2, "quiet", 2000), Row(3, "alarm two", 3000)});
    PagesWindow& pages = OpenPages();
    pages.findChild<QLineEdit*>("PagesFilter")->setText("alarm");
    const auto answer = [&pages](QMessageBox::StandardButton button) {
        QMessageBox* question = pages.clearQuestion();
        ASSERT_NE(question, nullptr);
        question->button(button)->click();
        EXPECT_EQ(pages.clearQuestion(), nullptr);
    };
    pages.findChild<QPushButton*>("PagesClear")->click();
    ASSERT_NE(pages.clearQuestion(), nullptr);
    EXPECT_EQ(pages.clearQuestion()->text(),
              "Remove the 2 pages shown from the table? The page the filter hides stays. Files "
              "already written keep them.");
    // Kept: nothing changes.
    answer(QMessageBox::No);
    EXPECT_EQ(model().rowCount(), 3);
    // A page that arrives while the question is open is not among those asked about.
    pages.findChild<QPushButton*>("PagesClear")->click();
    model().Add({Row(4, "alarm three", 4000)});
    answer(QMessageBox::Yes);
    EXPECT_EQ(Texts(pages.ShownPages()), std::vector<std::string>{"alarm three"});
    EXPECT_EQ(pages.countText(), "1 of 2 pages");
    pages.findChild<QLineEdit*>("PagesFilter")->clear();
    EXPECT_EQ(Texts(pages.ShownPages()), (std::vector<std::string>{"quiet", "alarm three"}));
    // Without a filter every row goes; with nothing shown there is nothing to ask.
    pages.findChild<QPushButton*>("PagesClear")->click();
    EXPECT_EQ(pages.clearQuestion()->text(),
              "Remove the 2 pages shown from the table? Files already written keep them.");
    answer(QMessageBox::Yes);
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_EQ(pages.countText(), "0 pages");
    pages.findChild<QPushButton*>("PagesClear")->click();
    EXPECT_EQ(pages.clearQuestion(), nullptr);
}

TEST_F(PagesTest, TheContextMenuCopiesNamesFiltersAndExportsTheSelection) {
    model().Add({Row(8, "one", 1000), Row(1234567, "two", 2000), Row(8, "three", 3000),
                 Row(42, "four", 4000)});
    PagesWindow& pages = OpenPages();
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    const auto trigger = [&pages](int row, const char* name) {
        QMenu* menu = pages.ContextMenu(row);
        auto* action = menu->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
        delete menu;
    };
    // Outside the rows: only Copy, of every row shown.
    {
        std::unique_ptr<QMenu> menu(pages.ContextMenu(-1));
        std::map<std::string, bool> enabled;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                enabled[action->objectName().toStdString()] = action->isEnabled();
        EXPECT_EQ(enabled, (std::map<std::string, bool>{{"PagesMenuCopy", true},
                                                        {"PagesMenuAlias", false},
                                                        {"PagesMenuRic", false},
                                                        {"PagesMenuCharset", false},
                                                        {"PagesMenuCsv", false},
                                                        {"PagesMenuJson", false}}));
    }
    EXPECT_EQ(
        std::unique_ptr<QMenu>(pages.ContextMenu(1))->findChild<QAction*>("PagesMenuRic")->text(),
        "&Filter by RIC 1234567");

    // Filter by this RIC: RIC 8 only (not 1234567, whose digits hold no 8, nor any text).
    trigger(0, "PagesMenuRic");
    EXPECT_EQ(Texts(pages.ShownPages()), (std::vector<std::string>{"one", "three"}));
    auto* ric = pages.findChild<QToolButton*>("PagesRicFilter");
    EXPECT_TRUE(ric->isVisible());
    EXPECT_EQ(ric->text(), "&RIC 8 \u2715");
    EXPECT_EQ(pages.countText(), "2 of 4 pages");
    // It works with the text filter, and its button ends it.
    pages.findChild<QLineEdit*>("PagesFilter")->setText("thr");
    EXPECT_EQ(Texts(pages.ShownPages()), std::vector<std::string>{"three"});
    ric->click();
    EXPECT_FALSE(ric->isVisible());
    EXPECT_EQ(Texts(pages.ShownPages()), std::vector<std::string>{"three"});
    pages.findChild<QLineEdit*>("PagesFilter")->clear();

    // Copy and export take the selection, in the order shown.
    pages.table().selectionModel()->select(pages.table().model()->index(3, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pages.table().selectionModel()->select(pages.table().model()->index(1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    trigger(1, "PagesMenuCopy");
    EXPECT_EQ(QApplication::clipboard()->text().count('\n'), 2);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(ShownTime(2000)));
    EXPECT_EQ(Texts(pages.SelectedPages()), (std::vector<std::string>{"two", "four"}));
    EXPECT_FALSE(pages.ExportJson("selection.json", true));
    const auto json = nlohmann::json::parse(ReadFile("selection.json"));
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0]["text"], "two");
    EXPECT_EQ(json[1]["text"], "four");
    EXPECT_FALSE(pages.ExportCsv("selection.csv", true));
    EXPECT_EQ(ParseCsv(ReadFile("selection.csv")).size(), 3u);

    // Set alias opens the row's alias cell for typing.
    trigger(2, "PagesMenuAlias");
    auto* editor = pages.table().viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "Pager eight");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !main.pages().aliases().name(8).isEmpty(); }));
    EXPECT_EQ(main.pages().aliases().name(8), "Pager eight");
}

TEST_F(PagesTest, ThePagesWindowOpensAtStartIfItWasOpenWhenTheProgramEnded) {
    const struct {
        bool closedFirst;
        bool opensAgain;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closedFirst);
        {
            TMain first(debugpanel, driver, FixedClock());
            first.pages().Pages1->trigger();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(first.pages().pagesWindow()));
            if (c.closedFirst) first.pages().pagesWindow()->close();
        }
        TMain second(debugpanel, driver, FixedClock());
        EXPECT_EQ(second.pages().pagesWindow(), nullptr);  // not before the window shows
        second.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
        PagesWindow* pages = second.pages().pagesWindow();
        EXPECT_EQ(pages != nullptr && pages->isVisible(), c.opensAgain);
        second.close();
    }
}

TEST_F(PagesTest, NewRowsComeIntoViewWhenTheEndWasInView) {
    std::vector<ArchivedPage> rows;
    for (int i = 0; i < 300; ++i) rows.push_back(Row(i, "page " + std::to_string(i), 1000 + i));
    model().Add(std::move(rows));
    PagesWindow& pages = OpenPages();
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    QScrollBar& bar = *pages.table().verticalScrollBar();
    ASSERT_GT(bar.maximum(), 0);
    EXPECT_EQ(bar.value(), bar.maximum());
    model().Add({Row(1000, "newest", 5000)});
    QTest::qWait(0);
    EXPECT_EQ(bar.value(), bar.maximum());
    // Reading older rows, the user keeps the place.
    bar.setValue(0);
    model().Add({Row(1001, "newer still", 6000)});
    QTest::qWait(0);
    EXPECT_EQ(bar.value(), 0);
}

TEST_F(PagesTest, ThePagesWindowsSizeIsRememberedEvenWhenLeftOpen) {
    const QSize size(640, 300);
    {
        TMain first(debugpanel, driver, FixedClock());
        first.pages().Pages1->trigger();
        PagesWindow& pages = *first.pages().pagesWindow();
        pages.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
        pages.resize(size);
        QTest::qWait(0);
        // The program ends with the table still open.
    }
    TMain second(debugpanel, driver, FixedClock());
    second.pages().Pages1->trigger();
    PagesWindow& pages = *second.pages().pagesWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    EXPECT_EQ(pages.size(), size);
}

}  // namespace
}  // namespace apptest
