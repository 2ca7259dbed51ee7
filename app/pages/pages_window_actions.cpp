// What the pages window does with its rows: copy, clear, export, and the rows' context menu.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <set>

#include "app/pages/aliases.h"
#include "app/pages/page_export.h"
#include "app/pages/pages_model.h"
#include "app/pages/pages_window.h"
#include "common/national_charset.h"

void PagesWindow::BuildActions() {
    // The table's own Ctrl+C copies one cell; the rows are what a user wants elsewhere.
    auto* copy = new QAction("&Copy", table_);
    copy->setObjectName("PagesCopyRows");
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &PagesWindow::CopyClick);
    table_->addAction(copy);

    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = table_->indexAt(at);
        // A right click outside the selection chooses the row clicked, as file managers do.
        if (index.isValid() && !table_->selectionModel()->isRowSelected(index.row(), {}))
            table_->selectRow(index.row());
        QMenu* menu = ContextMenu(index.isValid() ? index.row() : -1);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(table_->viewport()->mapToGlobal(at));
    });
}

QMenu* PagesWindow::ContextMenu(int row) {
    auto* menu = new QMenu(this);
    menu->setObjectName("PagesMenu");
    const auto add = [menu](const char* name, const QString& text, bool enabled, auto handler) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, menu, handler);
        return action;
    };
    const bool onRow = row >= 0 && row < filter_.rowCount();
    const bool selection = !SelectedRows().empty();
    add("PagesMenuCopy", "&Copy", filter_.rowCount() > 0, [this] {
        CopyClick();
    })->setShortcut(QKeySequence::Copy);
    add("PagesMenuAlias", "Set &alias\u2026", onRow, [this, row] { EditAlias(row); });
    const QString ric = onRow ? filter_.index(row, PagesModel::kRic).data().toString() : QString();
    add("PagesMenuRic", onRow ? "&Filter by RIC " + ric : QString("&Filter by this RIC"), onRow,
        [this, row] { FilterByRic(row); });
    AddCharsetMenu(*menu, onRow ? row : -1);
    menu->addSeparator();
    add("PagesMenuCsv", "Export selection to C&SV\u2026", selection,
        [this] { ExportClick(false, true); });
    add("PagesMenuJson", "Export selection to &JSON\u2026", selection,
        [this] { ExportClick(true, true); });
    return menu;
}

// The row's RIC's charset, kept on its alias: the program's choice, or one variant for this RIC.
void PagesWindow::AddCharsetMenu(QMenu& menu, int row) {
    QMenu* charsets = menu.addMenu("C&harset of this RIC");
    charsets->setObjectName("PagesCharsetMenu");
    charsets->menuAction()->setObjectName("PagesMenuCharset");
    charsets->menuAction()->setEnabled(row >= 0);
    if (row < 0) return;
    const std::int32_t ric = model_.page(filter_.mapToSource(filter_.index(row, 0)).row()).ric;
    const QString chosen = aliases_.charset(ric);
    const auto add = [this, charsets, ric, &chosen](const QString& text, const QString& code) {
        QAction* action = charsets->addAction(text);
        action->setObjectName("PagesCharset:" + code);
        action->setCheckable(true);
        action->setChecked(code == chosen);
        QObject::connect(action, &QAction::triggered, charsets,
                         [this, ric, code] { aliases_.SetCharset(ric, code); });
    };
    add("The &program's choice", QString());
    charsets->addSeparator();
    for (const NationalCharset& charset : NationalCharsets()) {
        const QString code = QString::fromLatin1(charset.code.data(), charset.code.size());
        add(QString::fromUtf8(charset.name.data(), static_cast<qsizetype>(charset.name.size())) +
                " (" + code + ")",
            code);
    }
}

std::vector<int> PagesWindow::SelectedRows() const {
    std::set<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    return {rows.begin(), rows.end()};
}

std::vector<const ArchivedPage*> PagesWindow::Pages(const std::vector<int>& shownRows) const {
    std::vector<const ArchivedPage*> pages;
    pages.reserve(shownRows.size());
    for (const int row : shownRows)
        pages.push_back(&model_.page(filter_.mapToSource(filter_.index(row, 0)).row()));
    return pages;
}

std::vector<const ArchivedPage*> PagesWindow::ShownPages() const {
    std::vector<int> rows(static_cast<std::size_t>(filter_.rowCount()));
    for (std::size_t row = 0; row < rows.size(); ++row) rows[row] = static_cast<int>(row);
    return Pages(rows);
}

std::vector<const ArchivedPage*> PagesWindow::SelectedPages() const {
    return Pages(SelectedRows());
}

std::optional<QString> PagesWindow::ExportCsv(const QString& path, bool selection) const {
    return WriteExport(path, PagesCsv(selection ? SelectedPages() : ShownPages(), aliases_));
}

std::optional<QString> PagesWindow::ExportJson(const QString& path, bool selection) const {
    return WriteExport(path, PagesJson(selection ? SelectedPages() : ShownPages(), aliases_));
}

QString PagesWindow::CopyText() const {
    std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        for (int row = 0; row < filter_.rowCount(); ++row) rows.push_back(row);
    }
    QString text;
    for (const int row : rows) {
        QStringList cells;
        for (int column = 0; column < PagesModel::kColumnCount; ++column) {
            cells << filter_.index(row, column).data().toString();
        }
        text += cells.join('\t') + '\n';
    }
    return text;
}

void PagesWindow::CopyClick() {
    QApplication::clipboard()->setText(CopyText());
}

void PagesWindow::ClearClick() {
    if (clearQuestion_) return;
    const int shown = filter_.rowCount();
    if (shown == 0) return;
    // The rows as they are now: pages that arrive while the question is open stay.
    std::vector<std::uint64_t> serials;
    serials.reserve(static_cast<std::size_t>(shown));
    for (int row = 0; row < shown; ++row)
        serials.push_back(model_.serial(filter_.mapToSource(filter_.index(row, 0)).row()));
    const int hidden = model_.rowCount() - shown;
    QString question = shown == 1 ? QString("Remove the page shown from the table?")
                                  : QString("Remove the %1 pages shown from the table?").arg(shown);
    if (hidden > 0) {
        question += hidden == 1 ? QString(" The page the filter hides stays.")
                                : QString(" The %1 pages the filter hides stay.").arg(hidden);
    }
    question += " Files already written keep them.";
    clearQuestion_ = new QMessageBox(QMessageBox::Question, "Clear", question,
                                     QMessageBox::Yes | QMessageBox::No, this);
    clearQuestion_->setObjectName("PagesClearQuestion");
    clearQuestion_->setDefaultButton(QMessageBox::No);
    clearQuestion_->button(QMessageBox::Yes)->setText("&Remove");
    clearQuestion_->button(QMessageBox::No)->setText("&Keep");
    clearQuestion_->setAttribute(Qt::WA_DeleteOnClose);
    connect(clearQuestion_, &QMessageBox::finished, this,
            [this, serials = std::move(serials)](int answer) {
                clearQuestion_ = nullptr;
                if (answer == QMessageBox::Yes) model_.Remove(serials);
            });
    clearQuestion_->open();
}

void PagesWindow::ExportClick(bool json, bool selection) {
    const QString what = selection ? "selected pages" : "pages";
    const QString path = QFileDialog::getSaveFileName(
        this, json ? "Export " + what + " to JSON" : "Export " + what + " to CSV",
        json ? "pages.json" : "pages.csv", json ? "JSON files (*.json)" : "CSV files (*.csv)");
    if (path.isEmpty()) return;
    if (const auto problem = json ? ExportJson(path, selection) : ExportCsv(path, selection)) {
        auto* box = new QMessageBox(QMessageBox::Warning, "Error", *problem, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

void PagesWindow::FilterByRic(int row) {
    if (row < 0 || row >= filter_.rowCount()) return;
    filter_.SetRic(filter_.index(row, PagesModel::kRic).data().toInt());
    ShowRicFilter();
}

void PagesWindow::EditAlias(int row) {
    if (row < 0 || row >= filter_.rowCount()) return;
    const QModelIndex cell = filter_.index(row, PagesModel::kAlias);
    table_->setCurrentIndex(cell);
    table_->edit(cell);
}
