// The alias book as CSV: written and read back whatever the cells hold, PagerMon's capcode export
// read, and a malformed file refused with its line, the book left as it was.
#include "common/alias_csv.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

void PrintTo(const AliasEntry& entry, std::ostream* out) {
    *out << '{' << entry.name << '|' << entry.colour << '|' << entry.charset << '|'
         << entry.announce << '}';
}

namespace {

AliasBook Read(const std::string& csv) {
    AliasBook book;
    const auto problem = ReadAliasesCsv(csv, book);
    EXPECT_EQ(problem, std::nullopt) << csv;
    return book;
}

TEST(AliasCsvTest, EveryKindOfCellRoundTrips) {
    AliasBook book;
    book.Set(1234567, {"Fire brigade north", "#ff8000", "de", true});
    book.Set(8, {"Comma, \"quoted\"\r\nand two lines", "", "", false});
    book.Set(999999999, {"=HYPERLINK(\"x\")", "#00aa00", "se", false});
    book.Set(0, {"+1 -2 @3", "", "fr", false});
    book.Set(42, {"-minus", "", "", false});
    book.Set(43, {"@at", "", "", false});
    book.Set(44, {"Straße Ærø ЖЩ", "", "ru", false});
    book.Set(45, {"'=already guarded", "", "", false});
    book.Set(48, {"'plain apostrophe", "", "", false});
    book.Set(46, {"", "#123456", "dk", false});
    book.Set(47, {" blanks kept ", "", "", false});
    const std::string csv = AliasesCsv(book);
    EXPECT_EQ(Read(csv).entries(), book.entries());
    // Formula-leading cells go out after an apostrophe, so that no spreadsheet runs them.
    EXPECT_NE(csv.find("\"'=HYPERLINK(\"\"x\"\")\""), std::string::npos);
    EXPECT_NE(csv.find(",'+1 -2 @3,"), std::string::npos);
    EXPECT_NE(csv.find(",'-minus,"), std::string::npos);
    EXPECT_NE(csv.find(",'@at,"), std::string::npos);
    EXPECT_EQ(csv.find(",="), std::string::npos);
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "ric,alias,colour,charset,announce\r\n");
}

TEST(AliasCsvTest, ColumnsAreFoundByTheirNamesInAnyCaseAndOrder) {
    const AliasBook book = Read(
        "\xEF\xBB\xBF"
        "Charset,COLOR,Alias,RIC,note\n"
        "DE,#FFaa00,Rescue,1234,ignored\n"
        "\n"
        ",,,17,\n");
    AliasBook expected;
    expected.Set(1234, {"Rescue", "#ffaa00", "de", false});
    expected.Set(17, {"", "", "", false});
    EXPECT_EQ(book.entries(), expected.entries());
}

// PagerMon's capcode export: its columns, its colour names; what it has beyond them passed over.
TEST(AliasCsvTest, PagerMonsCapcodeExportIsRead) {
    const AliasBook book = Read(
        "\"id\",\"address\",\"alias\",\"agency\",\"icon\",\"color\",\"ignore\",\"pluginconf\","
        "\"onlyShowLoggedIn\"\n"
        "1,\"1234567\",\"Station 1\",\"Fire\",\"fire\",\"red\",0,\"{\"\"Twitter\"\":{}}\",0\n"
        "2,\"0000815\",\"Ambulance\",\"EMS\",\"ambulance\",\"#0000FF\",0,\"{}\",1\n");
    AliasBook expected;
    expected.Set(1234567, {"Station 1", "#ff0000", "", false});
    expected.Set(815, {"Ambulance", "#0000ff", "", false});
    EXPECT_EQ(book.entries(), expected.entries());
}

TEST(AliasCsvTest, AnImportReplacesTheEntriesOfItsRicsOnly) {
    AliasBook book;
    book.Set(1, {"One", "", "", false});
    book.Set(2, {"Two", "", "", false});
    EXPECT_EQ(ReadAliasesCsv("ric,alias\r\n2,Second\r\n3,Third", book), std::nullopt);
    EXPECT_EQ(book.Name(1), "One");
    EXPECT_EQ(book.Name(2), "Second");
    EXPECT_EQ(book.Name(3), "Third");
}

TEST(AliasCsvTest, AMalformedFileIsRefusedWithItsLine) {
    const struct {
        const char* csv;
        const char* problem;
    } cases[] = {
        {"ric,alias\n1,\"open\n2,b\n", "The alias file's line 2 opens a quote that is not closed."},
        {"ric,alias\n1,a\n12x,b\n",
         "The alias file's line 3: the RIC \"12x\" is not a number from 0 to 999999999."},
        {"ric,alias\n-5,b\n",
         "The alias file's line 2: the RIC \"-5\" is not a number from 0 to 999999999."},
        {"ric,alias\n1000000000,b\n",
         "The alias file's line 2: the RIC \"1000000000\" is not a number from 0 to 999999999."},
        {"address,alias\n12*,b\n",
         "The alias file's line 2: the RIC \"12*\" is not a number from 0 to 999999999."},
        {"ric,alias\n,b\n",
         "The alias file's line 2: the RIC \"\" is not a number from 0 to 999999999."},
        {"ric,alias\n1,a\n2,b,c\n",
         "The alias file's line 3 has 3 columns where its header has 2 columns."},
        {"ric,alias\n1\n", "The alias file's line 2 has 1 column where its header has 2 columns."},
        {"ric,alias\n\"1\"x,a\n", "The alias file's line 2 has text after a closing quote."},
        {"ric,alias\n1,a\"b\n", "The alias file's line 2 has a quote inside a cell."},
        {"ric,alias,colour\n1,a,orange\n",
         "The alias file's line 2: the colour \"orange\" is not #rrggbb or a basic colour name."},
        {"ric,alias,charset\n1,a,xx\n",
         "The alias file's line 2: the charset \"xx\" is not one of de, dk, es, fi, fr, gb, hu, "
         "it, no, pt, ru, se, us, yu."},
        {"ric,alias,announce\n1,a,maybe\n",
         "The alias file's line 2: announce \"maybe\" is not 1, 0, yes or no."},
        {"alias,colour\nx,#000000\n",
         "The alias file's header (line 1) has no RIC column (ric, address or capcode)."},
        {"ric,Alias,name\n1,a,b\n",
         "The alias file's header (line 1) names the column \"name\" twice."},
        {"", "The alias file is empty: it needs a header line naming its columns."},
        // Line numbers count the lines inside quoted cells.
        {"ric,alias\n1,\"two\nlines\"\nbad,c\n",
         "The alias file's line 4: the RIC \"bad\" is not a number from 0 to 999999999."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        AliasBook book;
        book.Set(1, {"Kept", "", "", false});
        const AliasBook before = book;
        EXPECT_EQ(ReadAliasesCsv(c.csv, book), c.problem);
        EXPECT_EQ(book.entries(), before.entries());
    }
}

}  // namespace
