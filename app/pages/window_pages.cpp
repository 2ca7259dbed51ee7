#include "app/pages/window_pages.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QSaveFile>

#include "app/base/window_reports.h"
#include "app/pages/output_settings_dialog.h"
#include "app/pages/pages_window.h"
#include "common/national_charset.h"
#include "outputs/archive_reader.h"

WindowPages::WindowPages(QMainWindow& window, QMenu& viewMenu)
    : window_(window), settings_(WindowOutputSettings::Load()) {
    Pages1 = viewMenu.addAction("&Pages");
    Pages1->setObjectName("Pages1");
    Outputs1 = viewMenu.addAction("&Archive and MQTT\u2026");
    Outputs1->setObjectName("Outputs1");
    connect(Pages1, &QAction::triggered, this, &WindowPages::Pages1Click);
    connect(Outputs1, &QAction::triggered, this, &WindowPages::Outputs1Click);
    MakeCharsetMenu(viewMenu);
    ImportAliases1 = viewMenu.addAction("&Import aliases\u2026");
    ImportAliases1->setObjectName("ImportAliases1");
    ExportAliases1 = viewMenu.addAction("E&xport aliases\u2026");
    ExportAliases1->setObjectName("ExportAliases1");
    connect(ImportAliases1, &QAction::triggered, this, &WindowPages::ImportAliases1Click);
    connect(ExportAliases1, &QAction::triggered, this, &WindowPages::ExportAliases1Click);
    LoadHistory();
}

void WindowPages::MakeCharsetMenu(QMenu& viewMenu) {
    Charset1 = viewMenu.addMenu("&Charset");
    Charset1->setObjectName("Charset1");
    auto* group = new QActionGroup(Charset1);
    const auto add = [this, group](const QString& text, const QString& code) {
        QAction* action = Charset1->addAction(text);
        action->setCheckable(true);
        action->setData(code);
        action->setChecked(code == aliases_.programCharset());
        group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, code] { aliases_.SetProgramCharset(code); });
    };
    add("&As received (ASCII)", QString());
    Charset1->addSeparator();
    for (const NationalCharset& charset : NationalCharsets()) {
        if (charset.pairs.empty()) continue;
        add(QString::fromUtf8(charset.name.data(), static_cast<qsizetype>(charset.name.size())) +
                " (" + QString::fromLatin1(charset.code.data(), charset.code.size()) + ")",
            QString::fromLatin1(charset.code.data(), charset.code.size()));
    }
}

std::optional<QString> WindowPages::ImportAliases(const QString& path) {
    QFile file(path);
    constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly))
        return "Cannot read " + path + ": " + file.errorString() + ".";
    if (file.size() > kMaxBytes) return "Cannot read " + path + ": it is larger than 16 MiB.";
    return aliases_.ImportCsv(file.readAll());
}

std::optional<QString> WindowPages::ExportAliases(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(aliases_.ExportCsv()) < 0 || !file.commit())
        return "Cannot write " + path + ": " + file.errorString() + ".";
    return std::nullopt;
}

void WindowPages::ImportAliases1Click() {
    const QString path = QFileDialog::getOpenFileName(&window_, "Import aliases", QString(),
                                                      "CSV files (*.csv);;All files (*)");
    if (path.isEmpty()) return;
    if (auto problem = ImportAliases(path)) ShowNote(window_, *problem);
}

void WindowPages::ExportAliases1Click() {
    const QString path = QFileDialog::getSaveFileName(&window_, "Export aliases", "aliases.csv",
                                                      "CSV files (*.csv)");
    if (path.isEmpty()) return;
    if (auto problem = ExportAliases(path)) ShowNote(window_, *problem);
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
