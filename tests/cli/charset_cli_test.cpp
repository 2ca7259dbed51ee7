// pelorand-cli --charset, --aliases, --import-aliases and --export-aliases, run as a user runs
// them, on a WAV file made by our encoder: a variant's letters in the view, the JSON records and
// the archive's listing, the codes as received in the log; wrong codes and malformed alias files
// refused with a sentence.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/cli_runner.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/wave_writer.h"

namespace {

constexpr std::int32_t kGermanRic = 1234567;
constexpr std::int32_t kSwedishRic = 273040;

class CharsetCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto samples = pocsag::TransmitU8(
            {{.ric = kGermanRic, .coding = pocsag::Coding::Alphanumeric, .text = "Stra~e ]ber"},
             {.ric = kSwedishRic, .coding = pocsag::Coding::Alphanumeric, .text = "R{ddning"},
             {.ric = 11111, .coding = pocsag::Coding::Numeric, .text = "1[]-U"}});
        wave::WriteFile(work / "pages.wav", wave::File({wave::kPcm, 1, 11025, 8}, samples));
    }
    void WriteText(const std::string& name, const std::string& text) {
        std::ofstream(work / name, std::ios::binary) << text;
    }
    std::vector<nlohmann::json> JsonRecords(const std::string& out) {
        std::vector<nlohmann::json> records;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            records.push_back(nlohmann::json::parse(line));
        return records;
    }

    TempDir work;
};

TEST_F(CharsetCliTest, TheViewTheJsonAndTheArchiveShowTheLettersAndTheLogTheCodes) {
    const CliResult run =
        RunCli({"--charset", "de", "--archive", "pages.db", "pages.wav"}, work.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Data: Straße Über"), std::string::npos) << run.out;
    // Every text page is read in the program's variant; numeric pages keep their signs.
    EXPECT_NE(run.out.find("Data: Räddning"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Data: 1[]-U"), std::string::npos) << run.out;
    const std::string log = ReadWholeFile(work / "pelorand.log");
    EXPECT_NE(log.find("RIC=1234567  Data: Stra~e ]ber"), std::string::npos) << log;
    EXPECT_NE(log.find("RIC=11111  Data: 1[]-U"), std::string::npos) << log;

    const CliResult json =
        RunCli({"--charset", "de", "--json", "--no-log", "pages.wav"}, work.path());
    ASSERT_EQ(json.status, 0) << json.err;
    const auto records = JsonRecords(json.out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["text"].get<std::string>().substr(0, 13), "Straße Über");
    EXPECT_EQ(records[0]["charset"], "de");
    EXPECT_FALSE(records[2].contains("charset"));

    const CliResult listed = RunCli({"--archive", "pages.db", "--list"}, work.path());
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("Data: Straße Über"), std::string::npos) << listed.out;
    const CliResult listedJson = RunCli({"--archive", "pages.db", "--list", "--json"}, work.path());
    ASSERT_EQ(listedJson.status, 0) << listedJson.err;
    EXPECT_EQ(JsonRecords(listedJson.out)[0]["text"].get<std::string>().substr(0, 13),
              "Straße Über");
}

TEST_F(CharsetCliTest, AWrongCharsetIsRefusedWithTheCodes) {
    const CliResult run = RunCli({"--charset", "german", "pages.wav"}, work.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "pelorand-cli: --charset: \"german\" is not a charset; the charsets are de, dk, es, "
              "fi, fr, gb, hu, it, no, pt, ru, se, us, yu (see pelorand-cli --help)\n");
    EXPECT_FALSE(std::filesystem::exists(work / "pelorand.log"));
}

// The alias file names the RICs in the JSON records and gives each its charset.
TEST_F(CharsetCliTest, TheAliasFileNamesRicsAndChoosesTheirCharsets) {
    WriteText("aliases.csv", "ric,alias,charset\n1234567,Feuerwehr,de\n273040,Räddning,se\n");
    const CliResult run =
        RunCli({"--aliases", "aliases.csv", "--json", "--no-log", "pages.wav"}, work.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const auto records = JsonRecords(run.out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["alias"], "Feuerwehr");
    EXPECT_EQ(records[0]["text"].get<std::string>().substr(0, 13), "Straße Über");
    EXPECT_EQ(records[1]["alias"], "Räddning");
    EXPECT_EQ(records[1]["text"].get<std::string>().substr(0, 9), "Räddning");
    EXPECT_FALSE(records[2].contains("alias"));
}

TEST_F(CharsetCliTest, AMalformedOrMissingAliasFileEndsTheRunBeforeItStarts) {
    WriteText("bad.csv", "ric,alias\n1234567,Fire\n12x,Rescue\n");
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"bad.csv",
         "pelorand-cli: bad.csv: the alias file's line 3: the RIC \"12x\" is not a number from 0 "
         "to 999999999\n"},
        {"missing.csv", "pelorand-cli: cannot read missing.csv: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CliResult run = RunCli({"--aliases", c.file, "pages.wav"}, work.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(work / "pelorand.log"));
    }
}

// Imports add to the book (created when missing); an export writes it back as CSV; a malformed
// import leaves the book as it was.
TEST_F(CharsetCliTest, AliasesAreImportedIntoTheBookAndExported) {
    WriteText("pagermon.csv",
              "\"id\",\"address\",\"alias\",\"agency\",\"icon\",\"color\",\"ignore\","
              "\"pluginconf\",\"onlyShowLoggedIn\"\n"
              "1,\"1234567\",\"=Station, \"\"one\"\"\",\"Fire\",\"fire\",\"red\",0,\"{}\",0\n");
    WriteText("mine.csv", "RIC,Alias,Charset\n273040,\"Two\nlines\",SE\n");
    for (const char* file : {"pagermon.csv", "mine.csv"}) {
        const CliResult run =
            RunCli({"--aliases", "book.csv", "--import-aliases", file}, work.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out + run.err, "");
    }
    const std::string book =
        "ric,alias,colour,charset,announce\r\n"
        "273040,\"Two\nlines\",,se,0\r\n"
        "1234567,\"'=Station, \"\"one\"\"\",#ff0000,,0\r\n";
    EXPECT_EQ(ReadWholeFile(work / "book.csv"), book);

    const CliResult out = RunCli({"--aliases", "book.csv", "--export-aliases", "-"}, work.path());
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, book);
    ASSERT_EQ(RunCli({"--aliases", "book.csv", "--export-aliases", "copy.csv"}, work.path()).status,
              0);
    EXPECT_EQ(ReadWholeFile(work / "copy.csv"), book);

    WriteText("broken.csv", "ric,alias\n1,\"never closed\n");
    const CliResult broken =
        RunCli({"--aliases", "book.csv", "--import-aliases", "broken.csv"}, work.path());
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err,
              "pelorand-cli: broken.csv: the alias file's line 2 opens a quote that is not "
              "closed\n");
    EXPECT_EQ(ReadWholeFile(work / "book.csv"), book);
    EXPECT_FALSE(std::filesystem::exists(work / "book.csv.partial"));
}

}  // namespace
