#include "app/pages/window_pages.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>

#include "app/base/window_reports.h"
#include "app/pages/output_settings_dialog.h"
#include "app/pages/pages_window.h"
#include "outputs/archive_reader.h"

WindowPages::WindowPages(QMainWindow& window, QMenu& viewMenu)
    : window_(window), settings_(WindowOutputSettings::Load()) {
    Pages1 = viewMenu.addAction("&Pages");
    Pages1->setObjectName("Pages1");
    Outputs1 = viewMenu.addAction("&Archive and MQTT\u2026");
    Outputs1->setObjectName("Outputs1");
    connect(Pages1, &QAction::triggered, this, &WindowPages::Pages1Click);
    connect(Outputs1, &QAction::triggered, this, &WindowPages::Outputs1Click);
    LoadHistory();
}

// Here, where PagesWindow is complete.
WindowPages::~WindowPages() = default;

void WindowPages::Apply(const WindowOutputSettings& settings) {
    if (settings == settings_) return;
    const bool archiveChanged =
        settings.archive != settings_.archive || settings.archivePath != settings_.archivePath;
    const bool brokerChanged = !settings.SameBroker(settings_);
    settings_ = settings;
    settings_.Save();
    if (archiveChanged || brokerChanged) emit outputsChanged(archiveChanged, brokerChanged);
}

void WindowPages::LoadHistory() {
    if (!settings_.archive || !QFileInfo::exists(settings_.archivePath)) return;
    ArchiveFilter newest;
    newest.newest = kHistoryPages;
    std::vector<ArchivedPage> pages;
    const auto reason = ReadArchive(settings_.archivePath.toStdString(), newest,
                                    [&pages](const ArchivedPage& page) { pages.push_back(page); });
    // What was read is shown even so: a damaged write-ahead log is said after the pages before it.
    if (!pages.empty()) model_.Add(std::move(pages));
    if (reason) {
        ShowNote(window_, "Cannot read the archive " + settings_.archivePath + ": " +
                              QString::fromStdString(*reason) + ".");
    }
}

void WindowPages::MakePagesWindow() {
    pagesWindow_ = std::make_unique<PagesWindow>(model_, aliases_, [this] { Outputs1Click(); });
}

void WindowPages::Pages1Click() {
    if (!pagesWindow_) MakePagesWindow();
    pagesWindow_->show();
    pagesWindow_->raise();
    pagesWindow_->activateWindow();
}

// Behind the main window, which keeps the keyboard.
void WindowPages::ReopenPages() {
    if (pagesWindow_ || !PagesWindow::WasOpen()) return;
    MakePagesWindow();
    pagesWindow_->show();
}

void WindowPages::Outputs1Click() {
    if (dialog_ && dialog_->isVisible()) {
        dialog_->raise();
        return;
    }
    // A fresh dialog shows the settings as they are now, not as a cancelled edit left them.
    delete dialog_;
    dialog_ = new OutputSettingsDialog(settings_, &window_);
    connect(dialog_, &QDialog::accepted, this, [this] { Apply(dialog_->settings()); });
    dialog_->open();
}
