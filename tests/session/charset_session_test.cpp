// National variants and aliases on the run session's page path: each variant's characters, sent
// by our encoder and decoded, reach the front end's record, the JSON record and the archive as the
// variant's letters and read back as the codes sent; the log keeps the codes; numeric pages and a
// run without settings are left as they were.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "common/national_charset.h"
#include "decoder/page_json.h"
#include "outputs/archive_reader.h"
#include "session/run_session.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_dir.h"

namespace {

struct Kept {
    std::int32_t ric;
    std::string text;
    std::string charset;
    std::string receivedText;
    std::string alias;
    std::string json;
};

class KeepPages final : public PageSink {
  public:
    void Accept(const PageRecord& page) override {
        pages.push_back({page.ric, std::string(page.text), std::string(page.charset),
                         std::string(page.receivedText), std::string(page.alias), PageJson(page)});
    }
    std::vector<Kept> pages;
};

class QuietReports final : public SessionReports {
  public:
    void LogNotCreated(const std::string&, const std::string& reason) override { Add(reason); }
    void ArchiveNotOpened(const std::string&, const std::string& reason) override { Add(reason); }
    void ArchiveDamaged(const std::string&, const std::string& reason) override { Add(reason); }
    void ArchiveNotWritten(const std::string&, const std::string& reason) override { Add(reason); }
    void ArchiveNotClosed(const std::string&, const std::string& reason) override { Add(reason); }
    void MqttUrlRefused(const std::string&, const std::string& reason) override { Add(reason); }
    void MqttTrouble(const std::string& reason) override { Add(reason); }
    void MqttNotDelivered(const std::string&, const std::string& reason) override { Add(reason); }
    void Add(const std::string& reason) { reasons.push_back(reason); }
    std::vector<std::string> reasons;
};

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr std::int32_t kTextRic = 1234567;
constexpr std::int32_t kNumericRic = 11111;

class CharsetSessionTest : public ::testing::Test {
  protected:
    // One run of an alphanumeric page with `text` and a numeric page whose signs are brackets.
    void Run(const std::string& text) {
        front.pages.clear();
        std::filesystem::remove(log);
        std::filesystem::remove(archive);
        session.Configure({.logPath = log.string(), .archivePath = archive.string()});
        session.Start({"night.wav", true});
        const auto samples = pocsag::TransmitU8(
            {{.ric = kTextRic, .coding = pocsag::Coding::Alphanumeric, .text = text},
             {.ric = kNumericRic, .coding = pocsag::Coding::Numeric, .text = "1[]-U"}});
        session.input().SetSampleRate(11025);
        session.input().ProcessBuffer({samples.data(), samples.size()});
        session.Stop();
        ASSERT_EQ(front.pages.size(), 2u);
    }
    std::vector<ArchivedPage> Archived() {
        std::vector<ArchivedPage> pages;
        EXPECT_EQ(ReadArchive(archive.string(), {},
                              [&pages](const ArchivedPage& page) { pages.push_back(page); }),
                  std::nullopt);
        return pages;
    }

    TempDir dir;
    std::filesystem::path log = dir / "pelorand.log";
    std::filesystem::path archive = dir / "pages.sqlite";
    RecordingView view;
    NullLevelMeter meter;
    DecoderOptions options;
    QuietReports reports;
    KeepPages front;
    RunSession session{view, meter, options, reports, {&front}, FixedClock()};
};

TEST_F(CharsetSessionTest, EveryVariantsCharactersReachTheRecordTheJsonAndTheArchive) {
    for (const NationalCharset& charset : NationalCharsets()) {
        if (charset.pairs.empty()) continue;
        SCOPED_TRACE(std::string(charset.code));
        std::string sent = "A ";
        for (const CharsetPair& pair : charset.pairs) sent += pair.code;
        const std::string shown = ToUnicode(charset, sent);
        session.SetPageText(
            std::make_shared<PageTextSettings>(PageTextSettings{{}, std::string(charset.code)}));
        Run(sent);
        const Kept& page = front.pages[0];
        ASSERT_EQ(page.receivedText.substr(0, sent.size()), sent);
        const std::string received = page.receivedText;
        EXPECT_EQ(page.text, ToUnicode(charset, received));
        EXPECT_EQ(page.text.substr(0, shown.size()), shown);
        EXPECT_EQ(page.charset, charset.code);
        EXPECT_EQ(FromUnicode(charset, page.text), received);

        const nlohmann::json json = nlohmann::json::parse(page.json);
        EXPECT_EQ(json["text"], page.text);
        EXPECT_EQ(json["charset"], charset.code);
        EXPECT_EQ(FromUnicode(charset, json["text"].get<std::string>()), received);

        const std::vector<ArchivedPage> archived = Archived();
        ASSERT_EQ(archived.size(), 2u);
        EXPECT_EQ(archived[0].text, page.text);
        EXPECT_EQ(FromUnicode(charset, archived[0].text), received);
        const nlohmann::json stored = nlohmann::json::parse(PageJson(archived[0].Record()));
        EXPECT_EQ(stored["text"], page.text);

        // The view shows the letters; the log keeps the codes as they came.
        EXPECT_NE(std::find(view.lines.begin(), view.lines.end(), "Data: " + page.text),
                  view.lines.end());
        EXPECT_EQ(FileText(log), "Alphanummeric  RIC=1234567  Data: " + received +
                                     "\r\nNummeric  RIC=11111  Data: 1[]-U\r\n");

        // A numeric page's brackets are its own signs, whatever the variant.
        EXPECT_EQ(front.pages[1].text, "1[]-U");
        EXPECT_EQ(front.pages[1].charset, "");
        EXPECT_EQ(archived[1].text, "1[]-U");
    }
}

// The alias's charset before the program's; its name on the record and in the JSON.
TEST_F(CharsetSessionTest, TheAliasNamesTheRicAndChoosesItsCharset) {
    auto settings = std::make_shared<PageTextSettings>();
    settings->charset = "de";
    settings->aliases.Set(kTextRic, {"Räddning", "#ff0000", "se", false});
    settings->aliases.Set(kNumericRic, {"Numbers", "", "", false});
    session.SetPageText(settings);
    Run("Hj{lp");
    EXPECT_EQ(front.pages[0].text.substr(0, 6), "Hjälp");
    EXPECT_EQ(front.pages[0].charset, "se");
    EXPECT_EQ(front.pages[0].alias, "Räddning");
    const nlohmann::json json = nlohmann::json::parse(front.pages[0].json);
    EXPECT_EQ(json["alias"], "Räddning");
    EXPECT_EQ(front.pages[1].alias, "Numbers");
    EXPECT_EQ(nlohmann::json::parse(front.pages[1].json)["alias"], "Numbers");

    // "us" on the alias: this RIC's text is plain ASCII whatever the program's choice.
    settings = std::make_shared<PageTextSettings>(*settings);
    settings->aliases.Set(kTextRic, {"", "", "us", false});
    session.SetPageText(settings);
    Run("Hj{lp");
    EXPECT_EQ(front.pages[0].text.substr(0, 5), "Hj{lp");
    EXPECT_EQ(front.pages[0].charset, "");
    EXPECT_EQ(front.pages[0].alias, "");
}

// The window swaps in new settings on its own thread while the worker decodes: each page is read
// whole with the one or the other, never with a mix.
TEST_F(CharsetSessionTest, SettingsSwappedFromAnotherThreadGiveWholePages) {
    std::atomic<bool> done = false;
    std::thread editor([this, &done] {
        for (int i = 0; !done; ++i) {
            session.SetPageText(
                std::make_shared<PageTextSettings>(PageTextSettings{{}, i % 2 == 0 ? "de" : "se"}));
        }
    });
    std::vector<std::string> texts;
    for (int run = 0; run < 20; ++run) {
        Run("Hj{lp ~");
        texts.push_back(front.pages[0].text.substr(0, 9));
    }
    done = true;
    editor.join();
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(text == "Hjälp ß" || text == "Hjälp ü") << text;
    }
}

// Without settings, or with no charset chosen, every output is what it was.
TEST_F(CharsetSessionTest, WithoutACharsetThePagesAreAsTheyCame) {
    std::string unchosen;
    for (const bool withSettings : {false, true}) {
        SCOPED_TRACE(withSettings ? "empty settings" : "no settings");
        if (withSettings) session.SetPageText(std::make_shared<PageTextSettings>());
        Run("@[\\]{|}~");
        EXPECT_EQ(front.pages[0].text.substr(0, 8), "@[\\]{|}~");
        EXPECT_EQ(front.pages[0].charset, "");
        EXPECT_EQ(front.pages[0].json.find("charset"), std::string::npos);
        EXPECT_EQ(front.pages[0].json.find("alias"), std::string::npos);
        EXPECT_NE(front.pages[0].json.find("\"text\":\"@[\\\\]{|}~"), std::string::npos);
        const std::string log = FileText(this->log);
        if (withSettings) {
            EXPECT_EQ(log, unchosen);
        }
        unchosen = log;
    }
}

}  // namespace

namespace {

// FLEX pages: an alphanumeric page is read in the variant; numeric, tone-only and binary ones are
// not.
TEST(AliasCharsetStageTest, OnlyFlexTextPagesAreReadInTheVariant) {
    KeepPages kept;
    AliasCharsetStage stage(kept);
    stage.Set(std::make_shared<PageTextSettings>(PageTextSettings{{}, "dk"}));
    const struct {
        const char* type;
        const char* shown;
    } cases[] = {
        {"Alphanumeric", "Æøæ"},
        {"Numeric", "[|{"},
        {"Binary", "[|{"},
        {"Tone only", "[|{"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PageRecord page;
        page.protocol = Protocol::kFlex;
        page.function = 0;
        page.type = c.type;
        page.text = "[|{";
        stage.Accept(page);
        EXPECT_EQ(kept.pages.back().text, c.shown);
    }
}

}  // namespace
