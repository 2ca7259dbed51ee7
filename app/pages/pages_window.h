// View > Pages: the table of pages with its filter box and its buttons (Copy, Clear, Export to
// CSV and JSON, the archive and MQTT settings), and a context menu on its rows. Sortable by any
// column; aliases are typed into their column. New rows come into view when the end of the table
// was in view. Whether it was open when the program ended is remembered.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/pages/pages_filter.h"
#include "outputs/archived_page.h"

class Aliases;
class PagesModel;
class QMenu;
class QMessageBox;

class PagesWindow final : public QWidget {
    Q_OBJECT

  public:
    // Whether the window was open when the program last ended.
    static bool WasOpen();

    // openSettings: what the "Archive and MQTT…" button opens. A panel is part of another window
    // (the monitoring layout): it keeps no place of its own, and leaves Ctrl+F to that window.
    PagesWindow(PagesModel& model, Aliases& aliases, std::function<void()> openSettings,
                bool panel = false);
    ~PagesWindow() override;

    // The rows as shown: those the filter passes, in the shown order.
    std::vector<const ArchivedPage*> ShownPages() const;
    // The selected rows in the shown order.
    std::vector<const ArchivedPage*> SelectedPages() const;
    // Writes the shown rows, or the selected ones; the reason when the file cannot be written.
    std::optional<QString> ExportCsv(const QString& path, bool selection = false) const;
    std::optional<QString> ExportJson(const QString& path, bool selection = false) const;
    // The selected rows, or all shown rows when none is selected, as the table shows them: one
    // line each, columns separated by tabs.
    QString CopyText() const;

    void CopyClick();
    // Asks first, then removes the rows shown when it asked (not those the filter hides).
    void ClearClick();
    void ExportClick(bool json, bool selection = false);
    // Shows only the RIC of this shown row.
    void FilterByRic(int row);
    // Opens the alias cell of this shown row for typing.
    void EditAlias(int row);
    // The context menu of the row at this shown row (-1: none).
    QMenu* ContextMenu(int row);
    // The context menu's choice of the row's RIC's charset (none to make outside the rows).
    void AddCharsetMenu(QMenu& menu, int row);

    QTableView& table() { return *table_; }
    PagesFilter& filter() { return filter_; }
    QString countText() const { return count_->text(); }
    QLineEdit& filterBox() { return *filterBox_; }
    // Ctrl+F: the filter box takes the keyboard, its text selected.
    void FindClick();
    // The open question of Clear, if any.
    QMessageBox* clearQuestion() const { return clearQuestion_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildActions();
    void SavePlace(bool open) const;
    void FilterEdited();
    void ShowCount();
    void ShowRicFilter();
    void RowsComing();
    void RowsCame();
    std::vector<const ArchivedPage*> Pages(const std::vector<int>& shownRows) const;
    std::vector<int> SelectedRows() const;

    PagesModel& model_;
    Aliases& aliases_;
    PagesFilter filter_;
    QLineEdit* filterBox_;
    QCheckBox* regex_;
    QToolButton* ricFilter_;
    QLabel* count_;
    QTableView* table_;
    QString filterProblem_;
    QMessageBox* clearQuestion_ = nullptr;
    bool followEnd_ = true;
    bool panel_;
};
