// View > Monitoring layout, for a screen left running all day: the pages table is the main view,
// with its filter (Ctrl+F), and the classic controls, level bar and page view are a panel beside
// it; the archive and MQTT indicators stay in the status bar below both. Off, the window is the
// classic one, control for control, at the place and size it had, as if the choice had never been
// made; the choice is remembered. View > Dark palette chooses the colours: the desktop's, dark or
// light.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSplitter>
#include <functional>
#include <optional>

class PagesWindow;
class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;
class WindowPages;

class MonitoringLayout final : public QObject {
    Q_OBJECT

  public:
    // The window's outer size when the layout is turned on, if it was smaller (and the screen is
    // not).
    static constexpr QSize kSize{1400, 820};

    // client: the classic controls (the window's central widget); designedSize: the classic
    // window's outer size, for a window that started in the layout; resizeView: gives the classic
    // page view a new size while it is in the panel, or (nullopt) the classic window's again.
    MonitoringLayout(QMainWindow& window, QWidget& client, const QSize& designedSize,
                     QMenu& viewMenu, WindowPages& pages,
                     std::function<void(std::optional<QSize>)> resizeView);
    ~MonitoringLayout() override;

    // At the window's first show: the layout and palette of the last session.
    void Restore();
    bool on() const { return splitter_ != nullptr; }
    void SetOn(bool on);
    // The table in the layout, while it is on.
    PagesWindow* table() const { return table_; }
    // As the window closes for good: the table goes now, before the pages it shows.
    void ReleaseTable();

    QAction* Monitoring1;
    QAction* Find1;
    QMenu* Palette1;
    QAction* PaletteDesktop1;
    QAction* PaletteDark1;
    QAction* PaletteLight1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildPaletteMenu(QMenu& viewMenu);
    void ResizeView();
    void FitOnScreen(const QSize& outer);
    void GiveBackClassicPlace();

    QMainWindow& window_;
    QWidget& client_;
    const QSize designedSize_;
    WindowPages& pages_;
    std::function<void(std::optional<QSize>)> resizeView_;
    QPointer<QSplitter> splitter_;
    PagesWindow* table_ = nullptr;
    // The window's frame (place and outer size) before the layout was turned on, given back when
    // it is turned off; none when the window started in the layout.
    QRect classicFrame_;
};
