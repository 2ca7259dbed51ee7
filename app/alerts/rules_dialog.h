// View > Alert rules: the rules as a table, one rule a row (name, what it matches, what it does),
// added, removed and edited in place, and tried against a page before they are kept. OK keeps
// them only when every rule reads as the rules file would read it; otherwise the sentence that
// names the rule and the field is shown and the dialog stays open.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "alerts/alert_rule.h"
#include "common/alias_book.h"
#include "decoder/page_record.h"
#include "outputs/archived_page.h"

class QLabel;
class QLineEdit;
class QTableWidget;

class RulesDialog final : public QDialog {
    Q_OBJECT

  public:
    enum Column {
        kName,
        kRic,
        kAlias,
        kProtocol,
        kFrequency,
        kText,
        kHighlight,
        kSound,
        kNotify,
        kCommand,
        kPost,
        kColumnCount
    };
    // The page the "Test selected page" button tries: the pages table's selection, if any.
    using SelectedPage = std::function<std::optional<ArchivedPage>()>;

    RulesDialog(const std::vector<AlertRule>& rules, AliasBook aliases, SelectedPage selected,
                QWidget* parent = nullptr);

    // The table's rules, or nullopt with the reason shown in the dialog.
    std::optional<std::vector<AlertRule>> Rules();
    // The names of the table's rules that match `page`, or nullopt when the table does not read.
    std::optional<std::vector<QString>> Matching(const PageRecord& page);
    void AddRow();
    void RemoveRows();
    void TestTyped();
    void TestSelected();
    void accept() override;
    // The rules OK kept.
    const std::vector<AlertRule>& kept() const { return kept_; }

    QTableWidget& table() { return *table_; }
    QLineEdit& testRic() { return *testRic_; }
    QLineEdit& testText() { return *testText_; }
    // What the last test or check said.
    QString message() const;

  private:
    void Fill(const std::vector<AlertRule>& rules);
    void ShowMatches(const PageRecord& page);

    AliasBook aliases_;
    SelectedPage selected_;
    QTableWidget* table_;
    QLineEdit* testRic_;
    QLineEdit* testText_;
    QLabel* message_;
    std::vector<AlertRule> kept_;
};
