// View > Pages: the table of pages with its filter box and its buttons (Copy, Clear, Export to
// CSV and JSON, the archive and MQTT settings). Sortable by any column; aliases are typed into
// their column. New rows come into view when the end of the table was in view.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/pages/pages_filter.h"
#include "outputs/archived_page.h"

class Aliases;
class PagesModel;

class PagesWindow final : public QWidget {
    Q_OBJECT

  public:
    // openSettings: what the "Archive and MQTT…" button opens.
    PagesWindow(PagesModel& model, Aliases& aliases, std::function<void()> openSettings);
    ~PagesWindow() override;

    // The rows as shown: those the filter passes, in the shown order.
    std::vector<const ArchivedPage*> ShownPages() const;
    // Writes the shown rows; the reason when the file cannot be written.
    std::optional<QString> ExportCsv(const QString& path) const;
    std::optional<QString> ExportJson(const QString& path) const;
    // The selected rows, or all shown rows when none is selected, as the table shows them: one
    // line each, columns separated by tabs.
    QString CopyText() const;

    void CopyClick();
    void ClearClick();
    void ExportClick(bool json);

    QTableView& table() { return *table_; }
    PagesFilter& filter() { return filter_; }
    QString countText() const { return count_->text(); }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void SavePlace() const;
    void FilterEdited(const QString& pattern);
    void ShowCount();
    void RowsComing();
    void RowsCame();

    PagesModel& model_;
    Aliases& aliases_;
    PagesFilter filter_;
    QLineEdit* filterBox_;
    QLabel* count_;
    QTableView* table_;
    QString filterProblem_;
    bool followEnd_ = true;
};
