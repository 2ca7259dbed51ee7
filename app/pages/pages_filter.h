// The pages table's sorting and its filter box: a row is shown when the regular expression
// (case ignored) is found in its RIC (a FLEX capcode as its nine digits), its alias, its text, its
// protocol and mode ("FLEX 6400/4") or its group. Sorting goes by each column's sort key, so that
// times and numbers sort as such.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <optional>

#include "common/text_pattern.h"

class PagesFilter final : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    explicit PagesFilter(QObject* parent = nullptr);

    // "" when the pattern is used (an empty one shows every row); otherwise the reason it is
    // refused ("not a regular expression: ...", "too complex a pattern: ..."), and every row is
    // shown.
    QString SetPattern(const QString& pattern);
    const QString& pattern() const { return pattern_; }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    QString pattern_;
    // The cells are Unicode strings (an alias may hold any letter): matched as UTF-8.
    std::optional<TextPattern> expression_;
};
