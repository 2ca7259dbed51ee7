// The pages table's sorting and its filter box: a row is shown when the regular expression
// (case ignored) is found in its RIC, its alias or its text. Sorting goes by each column's
// sort key, so that times and numbers sort as such.
#pragma once

#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QString>

class PagesFilter final : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    explicit PagesFilter(QObject* parent = nullptr);

    // "" when the pattern is used (an empty one shows every row); otherwise the reason it is not
    // a regular expression, and every row is shown.
    QString SetPattern(const QString& pattern);
    const QString& pattern() const { return pattern_; }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    QString pattern_;
    QRegularExpression expression_;
    bool filtering_ = false;
};
