#include "app/pages/pages_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/base/user_settings.h"
#include "app/pages/aliases.h"
#include "app/pages/pages_model.h"

namespace {

constexpr auto kGeometry = "pages/geometry";
constexpr auto kOpen = "pages/open";
constexpr auto kRegularExpression = "pages/regularExpression";

QPushButton* Button(QWidget& parent, QHBoxLayout& row, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, &parent);
    button->setObjectName(name);
    row.addWidget(button);
    return button;
}

}  // namespace

bool PagesWindow::WasOpen() {
    return PelorandSettings().value(kOpen, false).toBool();
}

PagesWindow::PagesWindow(PagesModel& model, Aliases& aliases, std::function<void()> openSettings,
                         bool panel)
    : model_(model), aliases_(aliases), panel_(panel) {
    setObjectName("Pages");
    setWindowTitle("Pelorand \u2013 Pages");
    filter_.setSourceModel(&model_);

    auto* top = new QHBoxLayout;
    auto* filterLabel = new QLabel("&Filter:", this);
    top->addWidget(filterLabel);
    filterBox_ = new QLineEdit(this);
    filterBox_->setObjectName("PagesFilter");
    filterBox_->setPlaceholderText("RIC, alias or text");
    filterBox_->setClearButtonEnabled(true);
    filterLabel->setBuddy(filterBox_);
    top->addWidget(filterBox_, 1);
    regex_ = new QCheckBox("Regular e&xpression", this);
    regex_->setObjectName("PagesRegex");
    regex_->setChecked(PelorandSettings().value(kRegularExpression, false).toBool());
    top->addWidget(regex_);
    ricFilter_ = new QToolButton(this);
    ricFilter_->setObjectName("PagesRicFilter");
    ricFilter_->setToolTip("Show every RIC again");
    ricFilter_->setVisible(false);
    top->addWidget(ricFilter_);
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
    connect(Button(*this, *buttons, "PagesClear", "C&lear\u2026"), &QPushButton::clicked, this,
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
    connect(regex_, &QCheckBox::toggled, this, [this](bool on) {
        PelorandSettings().setValue(kRegularExpression, on);
        FilterEdited();
    });
    connect(ricFilter_, &QToolButton::clicked, this, [this] {
        filter_.SetRic(std::nullopt);
        ShowRicFilter();
    });
    connect(&filter_, &QAbstractItemModel::rowsAboutToBeInserted, this, &PagesWindow::RowsComing);
    connect(&filter_, &QAbstractItemModel::rowsInserted, this, &PagesWindow::RowsCame);
    connect(&filter_, &QAbstractItemModel::rowsRemoved, this, &PagesWindow::ShowCount);
    connect(&filter_, &QAbstractItemModel::modelReset, this, &PagesWindow::ShowCount);
    connect(&filter_, &QAbstractItemModel::layoutChanged, this, &PagesWindow::ShowCount);
    BuildActions();
    if (panel_) {
        layout->setContentsMargins(0, 0, 0, 0);
        ShowCount();
        table_->scrollToBottom();
        return;
    }
    auto* find = new QAction("&Find", this);
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, &PagesWindow::FindClick);
    addAction(find);

    resize(900, 420);
    if (const QVariant place = PelorandSettings().value(kGeometry); place.isValid()) {
        restoreGeometry(place.toByteArray());
    }
    ShowCount();
    table_->scrollToBottom();
}

// Still open when the program ends: its place is kept as when it is closed, and it opens again
// at the next start.
PagesWindow::~PagesWindow() {
    if (!panel_ && isVisible()) SavePlace(true);
}

void PagesWindow::closeEvent(QCloseEvent* event) {
    if (!panel_) SavePlace(false);
    QWidget::closeEvent(event);
}

void PagesWindow::SavePlace(bool open) const {
    QSettings settings = PelorandSettings();
    settings.setValue(kGeometry, saveGeometry());
    settings.setValue(kOpen, open);
}

void PagesWindow::FindClick() {
    filterBox_->setFocus(Qt::ShortcutFocusReason);
    filterBox_->selectAll();
}

void PagesWindow::FilterEdited() {
    filterProblem_ = filter_.SetPattern(filterBox_->text(), regex_->isChecked());
    ShowCount();
}

void PagesWindow::ShowRicFilter() {
    const auto ric = filter_.ric();
    ricFilter_->setVisible(ric.has_value());
    if (ric) ricFilter_->setText(QString("&RIC %1 \u2715").arg(*ric));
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
