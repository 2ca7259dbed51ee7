// The window's archive and MQTT settings: the archive is on at a first start, in the data folder
// (a temporary one in these tests), and holds every page of a run with its source and position;
// the pages table starts with the archive's newest pages; the settings are kept, and the dialog
// refuses what cannot be used; an archive that cannot be used and a broker that cannot be reached
// are told on their indicators in the status bar, where they stay, while the pages are still
// shown; with a real broker every page is published.
#include <sqlite3.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/alerts/window_alerts.h"
#include "app/base/messages_window.h"
#include "app/pages/output_settings_dialog.h"
#include "app/pages/pages_window.h"
#include "outputs/archive_reader.h"
#include "outputs/page_archive.h"
#include "outputs/sqlite_handle.h"
#include "tests/app/app_fixture.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/test_certificates.h"

namespace apptest {
namespace {

const std::vector<pocsag::Page>& kPages = kOutputPages;

std::vector<ArchivedPage> Archived(const QString& path) {
    std::vector<ArchivedPage> pages;
    const auto failure = ReadArchive(path.toStdString(), ArchiveFilter(),
                                     [&](const ArchivedPage& page) { pages.push_back(page); });
    EXPECT_FALSE(failure) << *failure;
    return pages;
}

// The archive's pages once at least `count` are committed: the writer commits on its own, within
// a second.
std::vector<ArchivedPage> ArchivedOnceCommitted(const QString& path, std::size_t count) {
    std::vector<ArchivedPage> pages;
    const bool committed = QTest::qWaitFor(
        [&] {
            pages = Archived(path);
            return pages.size() >= count;
        },
        5000);
    EXPECT_TRUE(committed) << pages.size() << " of " << count << " pages committed";
    return pages;
}

std::vector<std::string> Texts(const std::vector<ArchivedPage>& pages) {
    std::vector<std::string> texts;
    for (const ArchivedPage& page : pages) texts.push_back(page.text);
    return texts;
}

QString StatusLine(TMain& window) {
    return window.statusBar()->currentMessage();
}

// An output's indicator: its text and the reason in its tooltip.
struct Indicator {
    QString text;
    QString reason;
    bool shown = false;
};
Indicator IndicatorOf(TMain& window, const char* name) {
    const auto* label = window.findChild<QLabel*>(name);
    if (label == nullptr) return {"no " + QString(name), {}, false};
    return {label->text(), label->toolTip(), !label->isHidden()};
}
Indicator Archive(TMain& window) {
    return IndicatorOf(window, "ArchiveIndicator");
}
Indicator Mqtt(TMain& window) {
    return IndicatorOf(window, "MqttIndicator");
}

// The view's lines of the last run (it keeps earlier runs' lines above them).
std::vector<std::string> LastRunLines(const QWidget& window, std::size_t count) {
    const std::vector<std::string> lines = MemoLines(window);
    return {lines.end() - static_cast<std::ptrdiff_t>(std::min(count, lines.size())), lines.end()};
}

class WindowOutputsTest : public MainWindowTest {
  protected:
    void Use(const WindowOutputSettings& settings) { main.pages().Apply(settings); }
    // MQTT on, to the test's broker and its "station/pages" topic.
    void UseBroker(const MosquittoBroker& broker) {
        WindowOutputSettings settings;
        settings.mqtt = true;
        settings.mqttUrl = QString::fromStdString(broker.Url("station/pages"));
        Use(settings);
    }
    WindowOutputSettings ArchiveAt(const QString& path) {
        WindowOutputSettings settings;
        settings.archivePath = path;
        return settings;
    }
};

TEST_F(WindowOutputsTest, AFirstStartArchivesEveryPageInTheDataFolder) {
    const WindowOutputSettings& settings = main.pages().settings();
    EXPECT_TRUE(settings.archive);
    EXPECT_FALSE(settings.mqtt);
    const QString dataFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The tests' own data folder, never the user's.
    EXPECT_EQ(dataFolder.toLocal8Bit(), qgetenv("XDG_DATA_HOME"));
    EXPECT_EQ(settings.archivePath, dataFolder + "/pelorand/archive.sqlite");

    UseWaveFile(kPages);
    Press();
    EXPECT_EQ(MemoLines(main), ExpectedLines(kPages));
    const std::vector<ArchivedPage> pages = ArchivedOnceCommitted(settings.archivePath, 3);
    EXPECT_EQ(Texts(pages), (std::vector<std::string>{"FIRE at station 3", "0123 ", "test call"}));
    for (const ArchivedPage& page : pages) {
        EXPECT_EQ(page.source, "test.wav");
        EXPECT_GT(page.position, 0.0);
        EXPECT_EQ(page.bitRate, 512);
    }
    EXPECT_EQ(pages[0].ric, 1234567);
    EXPECT_TRUE(StatusLine(main).isEmpty()) << StatusLine(main).toStdString();
    EXPECT_EQ(Archive(main).text, "Archive: on");
    EXPECT_TRUE(Archive(main).reason.isEmpty()) << Archive(main).reason.toStdString();
    EXPECT_FALSE(Mqtt(main).shown);  // MQTT is off
}

TEST_F(WindowOutputsTest, PagesFromTheCaptureThreadAreArchivedWithoutAPosition) {
    Press();
    std::thread([this] { Record(pocsag::TransmitU8(kPages)); }).join();
    Press();
    const std::vector<ArchivedPage> pages =
        ArchivedOnceCommitted(main.pages().settings().archivePath, 3);
    EXPECT_EQ(Texts(pages), (std::vector<std::string>{"FIRE at station 3", "0123 ", "test call"}));
    for (const ArchivedPage& page : pages) {
        EXPECT_EQ(page.source, "default recording device");
        EXPECT_LT(page.position, 0.0);
    }
}

TEST_F(WindowOutputsTest, TheTableStartsWithTheArchivesNewestPages) {
    const QString path = QDir::current().filePath("history.sqlite");
    {
        PageArchive archive([](const std::string& reason) { FAIL() << reason; });
        ASSERT_FALSE(archive.Open(path.toStdString()));
        const std::size_t count = WindowPages::kHistoryPages + 5;
        for (std::size_t i = 0; i < count; ++i) {
            PageRecord page;
            page.source = "old.wav";
            page.position = 1.5;
            page.received =
                std::chrono::system_clock::time_point(std::chrono::milliseconds(1000 * i));
            page.ric = static_cast<std::int32_t>(i);
            page.type = "Alphanummeric";
            const std::string text = "page " + std::to_string(i);
            page.text = text;
            archive.Accept(page);
        }
        ASSERT_FALSE(archive.Close());
    }
    Use(ArchiveAt(path));
    TMain next(debugpanel, driver, FixedClock());
    PagesModel& model = next.pages().model();
    ASSERT_EQ(model.rowCount(), static_cast<int>(WindowPages::kHistoryPages));
    EXPECT_EQ(model.page(0).text, "page 5");
    EXPECT_EQ(model.page(model.rowCount() - 1).text, "page 1004");
    EXPECT_EQ(model.page(0).source, "old.wav");
    // A run's pages follow the history.
    WriteWave("test.wav", pocsag::TransmitU8(kPages));
    next.SetFromFile(true);
    next.findChild<QPushButton*>("onOff")->click();
    ASSERT_TRUE(WaitForFileRunEnd(next));
    EXPECT_EQ(model.rowCount(), static_cast<int>(WindowPages::kHistoryPages) + 3);
    EXPECT_EQ(model.page(model.rowCount() - 1).text, "test call");
    EXPECT_EQ(ArchivedOnceCommitted(path, WindowPages::kHistoryPages + 5 + 3).size(),
              WindowPages::kHistoryPages + 5 + 3);
}

// A page's alert colour and alias go to the archive with it, and the next window's table shows
// them from there: the colour across the row, the alias the page came with once the alias book
// has none for its RIC.
TEST_F(WindowOutputsTest, TheNextWindowsTableShowsTheArchivedColourAndAlias) {
    // The rules file sits beside the settings, which outlive the test: it goes whatever happens.
    const struct RulesFile {
        QString path = WindowAlerts::DefaultRulesPath();
        ~RulesFile() { QFile::remove(path); }
    } rules;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(rules.path).absolutePath()));
    std::ofstream(rules.path.toStdString())
        << R"({"rules":[{"name":"Fire","match":{"text":"fire"},"actions":{"highlight":"#ff8080"}}]})";
    const QString path = QDir::current().filePath("marked.sqlite");
    Use(ArchiveAt(path));
    {
        TMain first(debugpanel, driver, FixedClock());
        first.pages().aliases().SetName(1234567, "Station 3");
        WriteWave("test.wav", pocsag::TransmitU8(kPages));
        first.SetFromFile(true);
        first.findChild<QPushButton*>("onOff")->click();
        ASSERT_TRUE(WaitForFileRunEnd(first));
        const std::vector<ArchivedPage> pages = ArchivedOnceCommitted(path, kPages.size());
        ASSERT_EQ(pages.size(), kPages.size());
        EXPECT_EQ(pages[0].ric, 1234567);
        EXPECT_EQ(pages[0].highlight, "#ff8080");
        EXPECT_EQ(pages[0].alerts, std::vector<std::string>{"Fire"});
        EXPECT_EQ(pages[0].alias, "Station 3");
        EXPECT_TRUE(pages[1].highlight.empty());
        first.pages().aliases().SetName(1234567, "");
    }
    TMain next(debugpanel, driver, FixedClock());
    PagesModel& model = next.pages().model();
    ASSERT_EQ(model.rowCount(), static_cast<int>(kPages.size()));
    EXPECT_EQ(model.data(model.index(0, PagesModel::kText), Qt::BackgroundRole).value<QColor>(),
              QColor("#ff8080"));
    EXPECT_FALSE(model.data(model.index(1, PagesModel::kText), Qt::BackgroundRole).isValid());
    EXPECT_EQ(model.data(model.index(0, PagesModel::kAlias)).toString(), "Station 3");
}

TEST_F(WindowOutputsTest, TheSettingsAreKeptAndTheDialogRefusesWhatCannotBeUsed) {
    main.pages().Outputs1->trigger();
    OutputSettingsDialog* dialog = main.pages().settingsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QCheckBox*>("ArchiveOn")->isChecked());
    EXPECT_FALSE(dialog->findChild<QLineEdit*>("MqttUrl")->isEnabled());
    const auto ok = [dialog] {
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
    dialog->findChild<QCheckBox*>("MqttOn")->setChecked(true);
    const struct {
        const char* url;
        const char* problem;
    } refused[] = {
        {"", "not an mqtt:// URL"},
        {"http://broker/pages", "not an mqtt:// URL"},
        {"mqtt://broker:70000/pages", "not a port number"},
        {"mqtt:///pages", "no host"},
        {"mqtt://broker/pages/#", "no wildcards"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.url);
        dialog->findChild<QLineEdit*>("MqttUrl")->setText(c.url);
        ok();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->problem().contains(c.problem)) << dialog->problem().toStdString();
    }
    dialog->findChild<QLineEdit*>("MqttUrl")->setText("mqtt://broker.example:1884/station/pages");
    dialog->findChild<QLineEdit*>("ArchivePath")->setText("");
    ok();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->problem().contains("archive")) << dialog->problem().toStdString();
    dialog->findChild<QCheckBox*>("ArchiveOn")->setChecked(false);
    ok();
    EXPECT_FALSE(dialog->isVisible());
    const WindowOutputSettings expected{false, "", true,
                                        "mqtt://broker.example:1884/station/pages"};
    EXPECT_EQ(main.pages().settings(), expected);
    TMain next(debugpanel, driver, FixedClock());
    EXPECT_EQ(next.pages().settings(), expected);
    EXPECT_EQ(WindowOutputSettings::Load(), expected);
}

TEST_F(WindowOutputsTest, WithTheArchiveOffNothingIsWritten) {
    WindowOutputSettings off;
    off.archive = false;
    Use(off);
    UseWaveFile(kPages);
    Press();
    EXPECT_EQ(MemoLines(main), ExpectedLines(kPages));
    EXPECT_EQ(main.pages().model().rowCount(), 3);
    EXPECT_FALSE(QFile::exists(WindowOutputSettings::DefaultArchivePath()));
}

TEST_F(WindowOutputsTest, AnArchiveThatCannotBeUsedIsToldAndThePagesAreStillShown) {
    std::ofstream("notes.txt") << "These are notes, not an archive.\n";
    {
        // An archive of a newer program.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open("newer.sqlite", &raw), SQLITE_OK);
        sqlite3_exec(raw, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {QDir::current().filePath("notes.txt"), "file is not a database"},
        {QDir::current().filePath("newer.sqlite"), "newer Pelorand"},
        // A folder that cannot be made.
        {"/proc/pelorand/archive.sqlite", "unable to open database file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Use(ArchiveAt(c.path));
        UseWaveFile(kPages);
        Press();
        EXPECT_EQ(LastRunLines(main, ExpectedLines(kPages).size()), ExpectedLines(kPages));
        EXPECT_EQ(ReadFile("pelorand.log"), ExpectedLog(kPages));
        // Told on the archive's indicator, which keeps it; nothing flashes on the status line.
        EXPECT_TRUE(StatusLine(main).isEmpty()) << StatusLine(main).toStdString();
        EXPECT_TRUE(Archive(main).shown);
        EXPECT_EQ(Archive(main).text, "Archive: failed");
        const QString line = Archive(main).reason;
        EXPECT_TRUE(line.startsWith("Cannot open the archive " + c.path + ": "))
            << line.toStdString();
        EXPECT_TRUE(line.contains(c.reason)) << line.toStdString();
        EXPECT_TRUE(line.endsWith("Pages are shown but not archived.")) << line.toStdString();
        EXPECT_TRUE(ErrorBoxes().empty());
        // Nor can it give the table its history.
        TMain next(debugpanel, driver, FixedClock());
        EXPECT_EQ(next.pages().model().rowCount(), 0);
        if (c.path.startsWith("/proc")) continue;
        EXPECT_TRUE(StatusLine(next).startsWith("Cannot read the archive " + c.path + ": "))
            << StatusLine(next).toStdString();
    }
}

// Another program holds the archive's write lock during a run: the archive's indicator says so
// once the wait for the lock has run out, the pages are shown, and they are archived once the lock
// is free.
TEST_F(WindowOutputsTest, ALockedArchiveIsToldAndWrittenWhenFree) {
    const QString path = QDir::current().filePath("shared.sqlite");
    Use(ArchiveAt(path));
    UseWaveFile(kPages);
    Press();
    ASSERT_EQ(ArchivedOnceCommitted(path, 3).size(), 3u);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.toLocal8Bit().constData(), &raw), SQLITE_OK);
    const SqliteDb other(raw);
    ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Press();
    EXPECT_EQ(LastRunLines(main, ExpectedLines(kPages).size()), ExpectedLines(kPages));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Archive(main).reason.isEmpty(); }, 15000));
    EXPECT_EQ(Archive(main).reason, "Cannot write the archive " + path + ": database is locked.");
    EXPECT_EQ(Archive(main).text, "Archive: waiting");
    EXPECT_TRUE(ErrorBoxes().empty());
    ASSERT_EQ(sqlite3_exec(other.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(ArchivedOnceCommitted(path, 6).size(), 6u);
    // Written again: the indicator says so without a new Start.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Archive(main).text == "Archive: on"; }, 10000))
        << Archive(main).text.toStdString();
    EXPECT_TRUE(Archive(main).reason.isEmpty());
    // Both are in the message log, with their times, which a click on the indicator opens.
    std::vector<QString> told;
    for (const MessageLog::Message& message : main.messages().messages()) {
        EXPECT_TRUE(message.time.isValid());
        told.push_back(message.text);
    }
    EXPECT_EQ(told, (std::vector<QString>{"Archive waiting: Cannot write the archive " + path +
                                              ": database is locked.",
                                          "Archive on again."}));
    EXPECT_EQ(main.messagesWindow(), nullptr);
    QTest::mouseClick(main.findChild<QLabel*>("ArchiveIndicator"), Qt::LeftButton);
    ASSERT_NE(main.messagesWindow(), nullptr);
    EXPECT_TRUE(main.messagesWindow()->isVisible());
    EXPECT_EQ(main.messagesWindow()->text(), main.messages().Text().trimmed());
    EXPECT_TRUE(main.messagesWindow()->text().endsWith("  Archive on again."));
}

// View > Messages opens the same log, and follows it while open.
TEST_F(WindowOutputsTest, TheMessageLogIsOpenedFromTheViewMenu) {
    main.Messages1->trigger();
    MessagesWindow* window = main.messagesWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->text(), "");
    std::ofstream("notes.txt") << "These are notes, not an archive.\n";
    Use(ArchiveAt(QDir::current().filePath("notes.txt")));
    UseWaveFile(kPages);
    Press();
    ASSERT_TRUE(QTest::qWaitFor([window] { return !window->text().isEmpty(); }, 10000));
    EXPECT_TRUE(window->text().contains("  Archive failed: Cannot open the archive "))
        << window->text().toStdString();
    main.Messages1->trigger();
    EXPECT_EQ(main.messagesWindow(), window);
}

TEST_F(WindowOutputsTest, EveryPageIsPublishedToTheBroker) {
    MosquittoBroker broker;
    MqttSubscriber subscriber(broker.port(), "station/pages");
    UseBroker(broker);
    UseWaveFile(kPages);
    Press();
    Press();
    const auto payloads =
        subscriber.WaitFor([](const auto& received) { return received.size() >= 6; });
    ASSERT_EQ(payloads.size(), 6u);
    std::vector<std::string> texts;
    for (const std::string& payload : payloads) {
        const auto record = nlohmann::json::parse(payload);
        texts.push_back(record["text"]);
        EXPECT_EQ(record["source"], "test.wav");
        EXPECT_TRUE(record.contains("position"));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"FIRE at station 3", "0123 ", "test call",
                                               "FIRE at station 3", "0123 ", "test call"}));
    EXPECT_TRUE(StatusLine(main).isEmpty()) << StatusLine(main).toStdString();
    EXPECT_EQ(Mqtt(main).text, "MQTT: on");
    EXPECT_TRUE(Mqtt(main).reason.isEmpty()) << Mqtt(main).reason.toStdString();
}

// A station's name from the settings: in every record, under its own topic, in the archive's
// rows, and kept for the next start; without one, the host's name, in the record only.
TEST_F(WindowOutputsTest, TheStationsNameGoesIntoRecordsTopicAndArchive) {
    MosquittoBroker broker;
    MqttSubscriber subscriber(broker.port(), "station/pages/attic");
    WindowOutputSettings settings = ArchiveAt(QDir::current().filePath("stations.sqlite"));
    settings.mqtt = true;
    settings.mqttUrl = QString::fromStdString(broker.Url("station/pages"));
    settings.station = "attic";
    Use(settings);
    UseWaveFile(kPages);
    Press();
    const auto messages =
        subscriber.WaitForMessages([](const auto& received) { return received.size() >= 3; });
    ASSERT_EQ(messages.size(), 3u);
    for (const ReceivedMessage& message : messages) {
        EXPECT_EQ(message.topic, "station/pages/attic");
        EXPECT_EQ(nlohmann::json::parse(message.payload)["station"], "attic");
    }
    for (const ArchivedPage& page : ArchivedOnceCommitted(settings.archivePath, 3))
        EXPECT_EQ(page.stations, "attic");
    TMain next(debugpanel, driver, FixedClock());
    EXPECT_EQ(next.pages().settings().station, "attic");
}

TEST_F(WindowOutputsTest, NothingIsQueuedForMqttWhileItIsOff) {
    // A run with MQTT off, then a broker set: it gets the next run's pages and none of the first.
    WriteWave("test.wav", pocsag::TransmitU8({{.ric = 77, .text = "while MQTT was off"}}));
    main.SetFromFile(true);
    Press();
    MosquittoBroker broker;
    MqttSubscriber subscriber(broker.port(), "station/pages");
    UseBroker(broker);
    UseWaveFile(kPages);
    Press();
    const auto payloads =
        subscriber.WaitFor([](const auto& received) { return received.size() >= 3; });
    std::vector<std::string> texts;
    for (const std::string& payload : payloads)
        texts.push_back(nlohmann::json::parse(payload)["text"]);
    EXPECT_EQ(texts, (std::vector<std::string>{"FIRE at station 3", "0123 ", "test call"}));
}

TEST_F(WindowOutputsTest, ABrokerThatCannotBeReachedIsToldAndDecodingGoesOn) {
    WindowOutputSettings settings;
    settings.mqtt = true;
    settings.mqttUrl =
        QString("mqtt://127.0.0.1:%1/pelorand/pages").arg(MosquittoBroker::FreePort());
    Use(settings);
    UseWaveFile(kPages);
    Press();
    EXPECT_EQ(MemoLines(main), ExpectedLines(kPages));
    EXPECT_EQ(main.pages().model().rowCount(), 3);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Mqtt(main).reason.isEmpty(); }, 10000));
    EXPECT_TRUE(Mqtt(main).shown);
    EXPECT_TRUE(Mqtt(main).text.startsWith("MQTT: waiting")) << Mqtt(main).text.toStdString();
    EXPECT_TRUE(Mqtt(main).reason.startsWith("MQTT " + settings.mqttUrl + ": "))
        << Mqtt(main).reason.toStdString();
    EXPECT_TRUE(StatusLine(main).isEmpty()) << StatusLine(main).toStdString();
    EXPECT_TRUE(ErrorBoxes().empty());
    // The archive is not held up by it.
    EXPECT_EQ(ArchivedOnceCommitted(main.pages().settings().archivePath, 3).size(), 3u);
    // The run's pages wait for the broker, and the indicator counts them.
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return Mqtt(main).text == "MQTT: waiting, 3 queued"; }, 10000))
        << Mqtt(main).text.toStdString();
}

TEST_F(WindowOutputsTest, TheBrokersLoginTlsAndDedupeAreSetInTheDialogAndKept) {
    Use(WindowOutputSettings());
    main.pages().Outputs1->trigger();
    OutputSettingsDialog* dialog = main.pages().settingsDialog();
    ASSERT_NE(dialog, nullptr);
    const auto set = [dialog](const char* name, const char* text) {
        dialog->findChild<QLineEdit*>(name)->setText(text);
    };
    dialog->findChild<QCheckBox*>("MqttOn")->setChecked(true);
    set("MqttUrl", "mqtts://broker.example/station/pages");
    set("MqttUser", "station7");
    set("MqttPasswordFile", "/etc/pelorand/mqtt-password");
    set("MqttCaFile", "/etc/pelorand/ca.crt");
    set("MqttCertFile", "/etc/pelorand/client.crt");
    set("MqttDiscoveryPrefix", "ha");
    dialog->findChild<QSpinBox*>("DedupeSeconds")->setValue(30);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->problem().contains("certificate needs its key"))
        << dialog->problem().toStdString();
    set("MqttKeyFile", "/etc/pelorand/client.key");
    set("MqttDiscoveryPrefix", "ha/+");
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(dialog->problem().contains("discovery prefix")) << dialog->problem().toStdString();
    set("MqttDiscoveryPrefix", "ha");
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog->isVisible());
    WindowOutputSettings expected;
    expected.mqtt = true;
    expected.mqttUrl = "mqtts://broker.example/station/pages";
    expected.mqttUser = "station7";
    expected.mqttPasswordFile = "/etc/pelorand/mqtt-password";
    expected.mqttCaFile = "/etc/pelorand/ca.crt";
    expected.mqttCertFile = "/etc/pelorand/client.crt";
    expected.mqttKeyFile = "/etc/pelorand/client.key";
    expected.mqttDiscoveryPrefix = "ha";
    expected.dedupeSeconds = 30;
    EXPECT_EQ(main.pages().settings(), expected);
    EXPECT_EQ(WindowOutputSettings::Load(), expected);
}

TEST_F(WindowOutputsTest, PagesGoToABrokerOverTlsWithTheLoginAndAWrongPasswordIsTold) {
    TestCertificates certificates;
    BrokerSecurity security;
    security.user = "station7";
    security.password = "window pass 9";
    security.caFile = certificates.ca();
    security.certFile = certificates.serverCert();
    security.keyFile = certificates.serverKey();
    MosquittoBroker broker(security);
    SubscriberLogin login;
    login.user = security.user;
    login.password = security.password;
    login.caFile = certificates.ca();
    MqttSubscriber subscriber(broker.port(), "station/pages", login);
    const QString passwordFile = QDir(QDir::tempPath()).filePath("pelorand-window-password");
    {
        QFile file(passwordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("window pass 9\n");
    }
    WindowOutputSettings settings;
    settings.mqtt = true;
    settings.mqttUrl = QString::fromStdString(broker.Url("mqtts", "station/pages"));
    settings.mqttUser = "station7";
    settings.mqttPasswordFile = passwordFile;
    settings.mqttCaFile = QString::fromStdString(certificates.ca());
    Use(settings);
    UseWaveFile(kPages);
    Press();
    const auto payloads =
        subscriber.WaitFor([](const auto& received) { return received.size() >= 3; });
    EXPECT_EQ(payloads.size(), 3u);
    EXPECT_EQ(Mqtt(main).text, "MQTT: on");

    // Another password file: the publisher starts again with the new login.
    const QString wrongFile = passwordFile + "-wrong";
    {
        QFile file(wrongFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not it\n");
    }
    settings.mqttPasswordFile = wrongFile;
    Use(settings);
    Press();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Mqtt(main).reason.isEmpty(); }, 10000));
    EXPECT_TRUE(Mqtt(main).reason.contains("the broker refused the user name or password"))
        << Mqtt(main).reason.toStdString();
    EXPECT_FALSE(Mqtt(main).reason.contains("not it"));
    QFile::remove(passwordFile);
    QFile::remove(wrongFile);
}

}  // namespace
}  // namespace apptest
