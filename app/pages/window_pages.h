// The window's pages beyond the view: the pages table and its feed, the aliases, and the settings
// of the archive and MQTT. View > Pages opens the table and View > Archive and MQTT its settings.
// The table starts with the archive's newest pages. The run session takes the archive and the
// broker at the first Start that wants them and keeps them until the window closes or the
// settings change, so a Stop never waits on either.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "app/pages/aliases.h"
#include "app/pages/output_settings.h"
#include "app/pages/output_settings_dialog.h"
#include "app/pages/pages_feed.h"
#include "app/pages/pages_model.h"
#include "decoder/page_record.h"

class PagesWindow;
class QAction;
class QMainWindow;
class QMenu;

class WindowPages final : public QObject {
    Q_OBJECT

  public:
    // How many of the archive's pages the table shows at start.
    static constexpr std::size_t kHistoryPages = 1000;
    WindowPages(QMainWindow& window, QMenu& viewMenu);
    ~WindowPages() override;

    // The pages table's sink behind the fan-out.
    PageSink& feed() { return feed_; }

    void Pages1Click();
    // At the window's first show: the pages table opens again if it was open when the program
    // last ended.
    void ReopenPages();
    void Outputs1Click();
    // Keeps new settings; a changed archive or broker is closed now (outputsChanged) and used
    // from the next Start.
    void Apply(const WindowOutputSettings& settings);

    const WindowOutputSettings& settings() const { return settings_; }
    PagesModel& model() { return model_; }
    Aliases& aliases() { return aliases_; }
    PagesWindow* pagesWindow() const { return pagesWindow_.get(); }
    OutputSettingsDialog* settingsDialog() const { return dialog_.data(); }
    // View > Import aliases and Export aliases: the alias CSV files; the sentence saying why not.
    std::optional<QString> ImportAliases(const QString& path);
    std::optional<QString> ExportAliases(const QString& path) const;
    QAction* Pages1;
    QAction* Outputs1;
    // View > Charset: one action per choice, "" (as received) first, each with its code as data.
    QMenu* Charset1;
    QAction* ImportAliases1;
    QAction* ExportAliases1;

  signals:
    // New settings were applied: the archive's or the broker's have changed.
    void outputsChanged(bool archiveChanged, bool brokerChanged);

  private:
    void LoadHistory();
    void MakeCharsetMenu(QMenu& viewMenu);
    void ImportAliases1Click();
    void ExportAliases1Click();
    void MakePagesWindow();

    QMainWindow& window_;
    WindowOutputSettings settings_;
    Aliases aliases_;
    PagesModel model_{aliases_};
    PagesFeed feed_{model_};
    std::unique_ptr<PagesWindow> pagesWindow_;
    // A Qt child of the window.
    QPointer<OutputSettingsDialog> dialog_;
};
