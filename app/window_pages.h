// The window's pages beyond the view and the log. Every page the decoder accepts goes through one
// fan-out to the run status panel, the pages table, the archive and the MQTT broker, with its
// source and, for a file run, its position in the recording. View > Pages opens the table and
// View > Archive and MQTT its settings. The table starts with the archive's newest pages. The
// archive and the broker are taken at the first Start that wants them and kept until the window
// closes or the settings change, so a Stop never waits on either (the archive's writer commits
// on its own within a second). What they cannot do is told on the status line; the run goes on.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "app/aliases.h"
#include "app/output_settings.h"
#include "app/output_settings_dialog.h"
#include "app/pages_feed.h"
#include "app/pages_model.h"
#include "outputs/mqtt_publisher.h"
#include "outputs/page_archive.h"
#include "outputs/page_fan_out.h"
#include "outputs/sample_counter.h"

class Decoder;
class PagesWindow;
class QAction;
class QMainWindow;
class QMenu;

class WindowPages final : public QObject {
    Q_OBJECT

  public:
    // How many of the archive's pages the table shows at start.
    static constexpr std::size_t kHistoryPages = 1000;
    // How long closing the window waits for the broker to acknowledge pages still in flight.
    static constexpr std::chrono::seconds kMqttPatience{2};
    // How long a problem stays on the status line.
    static constexpr int kNoteMilliseconds = 20000;

    // Becomes the decoder's page sink; status counts the pages of a run.
    WindowPages(QMainWindow& window, QMenu& viewMenu, Decoder& decoder, PageSink& status);
    ~WindowPages() override;

    // What file runs feed instead of the decoder: it counts their position.
    SampleSink& recording() { return counter_; }
    // source: the file's path or the recording device. Opens the archive and connects to the
    // broker as the settings say, where not done already.
    void StartRun(const QString& source, bool fromFile);

    void Pages1Click();
    void Outputs1Click();
    // Keeps new settings; a changed archive or broker is used from the next Start.
    void Apply(const WindowOutputSettings& settings);

    const WindowOutputSettings& settings() const { return settings_; }
    PagesModel& model() { return model_; }
    Aliases& aliases() { return aliases_; }
    PagesWindow* pagesWindow() const { return pagesWindow_.get(); }
    OutputSettingsDialog* settingsDialog() const { return dialog_.data(); }
    QAction* Pages1;
    QAction* Outputs1;

  private:
    class StatusSink final : public MarkedPageSink {
      public:
        explicit StatusSink(PageSink& status) : status_(status) {}
        void Accept(const PageEvent& page, const PageOrigin&) override { status_.Accept(page); }

      private:
        PageSink& status_;
    };

    void LoadHistory();
    void OpenArchive();
    void CloseArchive();
    void StartMqtt();
    void StopMqtt();
    // From any thread: the status line shows it on the GUI thread.
    void Note(const QString& text);

    QMainWindow& window_;
    WindowOutputSettings settings_;
    Aliases aliases_;
    PagesModel model_{aliases_};
    PagesFeed feed_{model_};
    StatusSink status_;
    SampleCounter counter_;
    PageFanOut fanOut_;
    // The path the open archive was opened at, for its messages.
    QString archivePath_;
    PageArchive archive_;
    bool mqttRunning_ = false;
    MqttPublisher mqtt_;
    std::unique_ptr<PagesWindow> pagesWindow_;
    // A Qt child of the window.
    QPointer<OutputSettingsDialog> dialog_;
};
