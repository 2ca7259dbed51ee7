#include "app/main/monitoring_layout.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QSplitter>

#include "app/base/palette_choice.h"
#include "app/base/user_settings.h"
#include "app/base/window_place.h"
#include "app/pages/pages_window.h"
#include "app/pages/window_pages.h"

namespace {

constexpr auto kMonitoringKey = "view/monitoring";
// The classic page view's place in its controls: 3 pixels from the left, right and bottom edges,
// below the controls' 65 pixels.
constexpr QSize kViewInset{6, 68};

}  // namespace

MonitoringLayout::MonitoringLayout(QMainWindow& window, QWidget& client, const QSize& designedSize,
                                   QMenu& viewMenu, WindowPages& pages,
                                   std::function<void(std::optional<QSize>)> resizeView)
    : QObject(&window),
      window_(window),
      client_(client),
      designedSize_(designedSize),
      pages_(pages),
      resizeView_(std::move(resizeView)) {
    viewMenu.addSeparator();
    Monitoring1 = viewMenu.addAction("Monitoring &layout");
    Monitoring1->setObjectName("Monitoring1");
    Monitoring1->setCheckable(true);
    connect(Monitoring1, &QAction::triggered, this, [this](bool checked) {
        SetOn(checked);
        PelorandSettings().setValue(kMonitoringKey, checked);
    });
    Find1 = viewMenu.addAction("&Find in pages");
    Find1->setObjectName("Find1");
    Find1->setEnabled(false);
    connect(Find1, &QAction::triggered, this, [this] {
        if (table_) table_->FindClick();
    });
    BuildPaletteMenu(viewMenu);
}

MonitoringLayout::~MonitoringLayout() = default;

void MonitoringLayout::BuildPaletteMenu(QMenu& viewMenu) {
    Palette1 = viewMenu.addMenu("Dar&k palette");
    Palette1->setObjectName("Palette1");
    auto* group = new QActionGroup(Palette1);
    const struct {
        QAction** action;
        const char* name;
        const char* text;
        PaletteChoice choice;
    } choices[] = {
        {&PaletteDesktop1, "PaletteDesktop1", "&Follow desktop", PaletteChoice::kFollowDesktop},
        {&PaletteDark1, "PaletteDark1", "&Dark", PaletteChoice::kDark},
        {&PaletteLight1, "PaletteLight1", "&Light", PaletteChoice::kLight},
    };
    const PaletteChoice stored = StoredPaletteChoice();
    for (const auto& entry : choices) {
        QAction* action = Palette1->addAction(entry.text);
        action->setObjectName(entry.name);
        action->setCheckable(true);
        action->setChecked(entry.choice == stored);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [choice = entry.choice] {
            ApplyPalette(choice);
            StorePaletteChoice(choice);
        });
        *entry.action = action;
    }
}

void MonitoringLayout::Restore() {
    // The desktop's colours need nothing done: the classic window is left exactly as it was.
    if (const PaletteChoice stored = StoredPaletteChoice();
        stored != PaletteChoice::kFollowDesktop) {
        ApplyPalette(stored);
    }
    if (PelorandSettings().value(kMonitoringKey, false).toBool()) {
        SetOn(true);
        // The window's place was the layout's, kept from the last session: the classic window has
        // none to come back to.
        classicFrame_ = QRect();
    }
}

void MonitoringLayout::SetOn(bool on) {
    Monitoring1->setChecked(on);
    Find1->setEnabled(on);
    // The classic window's one shortcut stays F1.
    Find1->setShortcut(on ? QKeySequence(QKeySequence::Find) : QKeySequence());
    if (on == this->on()) return;
    if (on) {
        classicFrame_ = window_.frameGeometry();
        // The controls keep their designed width; the table takes the rest.
        const int panel = client_.width();
        client_.setMinimumWidth(panel);
        window_.takeCentralWidget();
        splitter_ = new QSplitter(Qt::Horizontal);
        splitter_->setObjectName("MonitoringSplitter");
        splitter_->setChildrenCollapsible(false);
        table_ = new PagesWindow(
            pages_.model(), pages_.aliases(), [this] { pages_.Outputs1Click(); }, true);
        splitter_->addWidget(table_);
        splitter_->addWidget(&client_);
        splitter_->setStretchFactor(0, 1);
        splitter_->setStretchFactor(1, 0);
        window_.setCentralWidget(splitter_);
        client_.show();
        client_.installEventFilter(this);
        FitOnScreen(classicFrame_.size().expandedTo(kSize));
        splitter_->setSizes({window_.width() - panel, panel});
        ResizeView();
        return;
    }
    client_.removeEventFilter(this);
    client_.setMinimumWidth(0);
    // The splitter gives the controls back before it goes, with the table in it.
    client_.setParent(&window_);
    delete splitter_;
    table_ = nullptr;
    window_.setCentralWidget(&client_);
    client_.show();
    GiveBackClassicPlace();
    resizeView_(std::nullopt);
}

// The classic window comes back where it was and at its size; one that started in the layout
// comes back at its designed size, centred as at a first start.
void MonitoringLayout::GiveBackClassicPlace() {
    if (!classicFrame_.isValid()) {
        SetOuterSize(window_, designedSize_);
        CentreOnScreen(window_);
        return;
    }
    SetOuterSize(window_, classicFrame_.size());
    window_.move(classicFrame_.topLeft());
}

// The larger window stays on its screen: moved in from the edges, and no larger than the screen.
void MonitoringLayout::FitOnScreen(const QSize& outer) {
    const QScreen* screen = window_.screen();
    if (screen == nullptr) {
        SetOuterSize(window_, outer);
        return;
    }
    const QRect room = screen->availableGeometry();
    SetOuterSize(window_, outer.boundedTo(room.size()));
    QRect frame = window_.frameGeometry();
    if (frame.right() > room.right()) frame.moveRight(room.right());
    if (frame.bottom() > room.bottom()) frame.moveBottom(room.bottom());
    if (frame.left() < room.left()) frame.moveLeft(room.left());
    if (frame.top() < room.top()) frame.moveTop(room.top());
    window_.move(frame.topLeft());
}

void MonitoringLayout::ReleaseTable() {
    delete table_;
    table_ = nullptr;
}

bool MonitoringLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &client_ && event->type() == QEvent::Resize) ResizeView();
    return QObject::eventFilter(watched, event);
}

void MonitoringLayout::ResizeView() {
    resizeView_(client_.size() - kViewInset);
}
