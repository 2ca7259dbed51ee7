#include "app/pages/pages_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QScrollBar>
#include <QVBoxLayout>
#include <set>

#include "app/base/user_settings.h"
#include "app/pages/aliases.h"
#include "app/pages/page_export.h"
#include "app/pages/pages_model.h"

namespace {

constexpr auto kGeometry = "pages/geometry";

QPushButton* Button(QWidget& parent, QHBoxLayout& row, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, &parent);
    button->setObjectName(name);
    row.addWidget(button);
    return button;
}

}  // namespace

PagesWindow::PagesWindow(PagesModel& model, Aliases& aliases, std::function<void()> openSettings)
    : model_(model), aliases_(aliases) {
    setObjectName("Pages");
    setWindowTitle("Pelorand \u2013 Pages");
    filter_.setSourceModel(&model_);

    auto* top = new QHBoxLayout;
    filterBox_ = new QLineEdit(this);
    filterBox_->setObjectName("PagesFilter");
    filterBox_->setPlaceholderText("Filter: RIC, alias or text (regular expression)");
    filterBox_->setClearButtonEnabled(true);
    top->addWidget(filterBox_, 1);
    count_ = new QLabel(this);
    count_->setObjectName("PagesCount");
    top->addWidget(count_);

    table_ = new QTableView(this);
    table_->setObjectName("PagesTable");
    table_->setModel(&filter_);
    // Arrival order until the user picks a column.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table_->setSortingEnabled(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    table_->setWordWrap(false);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    QHeaderView& header = *table_->horizontalHeader();
    header.setStretchLastSection(false);
    const int digit = table_->fontMetrics().horizontalAdvance('0');
    for (int column = 0; column < PagesModel::kColumnCount; ++column)
        header.resizeSection(column, PagesModel::WidthInDigits(column) * digit);
    header.setSectionResizeMode(PagesModel::kText, QHeaderView::Stretch);

    auto* buttons = new QHBoxLayout;
    connect(Button(*this, *buttons, "PagesCopy", "&Copy"), &QPushButton::clicked, this,
            &PagesWindow::CopyClick);
    connect(Button(*this, *buttons, "PagesClear", "C&lear"), &QPushButton::clicked, this,
            &PagesWindow::ClearClick);
    connect(Button(*this, *buttons, "PagesCsv", "Export C&SV\u2026"), &QPushButton::clicked, this,
            [this] { ExportClick(false); });
    connect(Button(*this, *buttons, "PagesJson", "Export &JSON\u2026"), &QPushButton::clicked, this,
            [this] { ExportClick(true); });
    buttons->addStretch(1);
    connect(Button(*this, *buttons, "PagesSettings", "&Archive and MQTT\u2026"),
            &QPushButton::clicked, this, [open = std::move(openSettings)] { open(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);

    connect(filterBox_, &QLineEdit::textChanged, this, &PagesWindow::FilterEdited);
    connect(&filter_, &QAbstractItemModel::rowsAboutToBeInserted, this, &PagesWindow::RowsComing);
    connect(&filter_, &QAbstractItemModel::rowsInserted, this, &PagesWindow::RowsCame);
    connect(&filter_, &QAbstractItemModel::rowsRemoved, this, &PagesWindow::ShowCount);
    connect(&filter_, &QAbstractItemModel::modelReset, this, &PagesWindow::ShowCount);
    connect(&filter_, &QAbstractItemModel::layoutChanged, this, &PagesWindow::ShowCount);

    resize(900, 420);
    if (const QVariant place = PelorandSettings().value(kGeometry); place.isValid()) {
        restoreGeometry(place.toByteArray());
    }
    ShowCount();
    table_->scrollToBottom();
}

// Still open when the program ends: its place is kept as when it is closed.
PagesWindow::~PagesWindow() {
    if (isVisible()) SavePlace();
}

void PagesWindow::closeEvent(QCloseEvent* event) {
    SavePlace();
    QWidget::closeEvent(event);
}

void PagesWindow::SavePlace() const {
    PelorandSettings().setValue(kGeometry, saveGeometry());
}

std::vector<const ArchivedPage*> PagesWindow::ShownPages() const {
    std::vector<const ArchivedPage*> pages;
    pages.reserve(static_cast<std::size_t>(filter_.rowCount()));
    for (int row = 0; row < filter_.rowCount(); ++row) {
        pages.push_back(&model_.page(filter_.mapToSource(filter_.index(row, 0)).row()));
    }
    return pages;
}

std::optional<QString> PagesWindow::ExportCsv(const QString& path) const {
    return WriteExport(path, PagesCsv(ShownPages(), aliases_));
}

std::optional<QString> PagesWindow::ExportJson(const QString& path) const {
    return WriteExport(path, PagesJson(ShownPages(), aliases_));
}

QString PagesWindow::CopyText() const {
    std::set<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    if (rows.empty()) {
        for (int row = 0; row < filter_.rowCount(); ++row) rows.insert(row);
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
    model_.Clear();
}

void PagesWindow::ExportClick(bool json) {
    const QString path = QFileDialog::getSaveFileName(
        this, json ? "Export pages to JSON" : "Export pages to CSV",
        json ? "pages.json" : "pages.csv", json ? "JSON files (*.json)" : "CSV files (*.csv)");
    if (path.isEmpty()) return;
    if (const auto problem = json ? ExportJson(path) : ExportCsv(path)) {
        auto* box = new QMessageBox(QMessageBox::Warning, "Error", *problem, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

void PagesWindow::FilterEdited(const QString& pattern) {
    filterProblem_ = filter_.SetPattern(pattern);
    ShowCount();
}

void PagesWindow::ShowCount() {
    if (!filterProblem_.isEmpty()) {
        // The reason is a sentence of its own here: "Not a regular expression: ...", "Too complex
        // a pattern: ...".
        count_->setText(filterProblem_.left(1).toUpper() + filterProblem_.mid(1));
        return;
    }
    const int shown = filter_.rowCount();
    const int all = model_.rowCount();
    const QString pages = all == 1 ? "1 page" : QString("%1 pages").arg(all);
    count_->setText(shown == all ? pages : QString("%1 of %2").arg(shown).arg(pages));
}

void PagesWindow::RowsComing() {
    const QScrollBar& bar = *table_->verticalScrollBar();
    followEnd_ = bar.value() == bar.maximum();
}

void PagesWindow::RowsCame() {
    ShowCount();
    if (followEnd_) table_->scrollToBottom();
}
