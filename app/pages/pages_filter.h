// The pages table's sorting and its filter: a row is shown when the filter text is found (case
// ignored) in its RIC (a FLEX capcode as its nine digits), its alias, its text, its protocol and
// mode ("FLEX 6400/4") or its group, and when it has the RIC chosen from its context menu, if one
// is. The text is plain by default, so a pasted page text with "+" or "(" finds itself; as a
// regular expression it is matched in linear time. Sorting goes by each column's sort key, so that
// times and numbers sort as such.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <cstdint>
#include <optional>

#include "common/text_pattern.h"

class PagesFilter final : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    explicit PagesFilter(QObject* parent = nullptr);

    // "" when the pattern is used (an empty one passes every row); otherwise the reason a regular
    // expression is refused ("not a regular expression: ...", "too complex a pattern: ..."), and
    // the text passes every row.
    QString SetPattern(const QString& pattern, bool regularExpression = false);
    const QString& pattern() const { return pattern_; }
    bool regularExpression() const { return regularExpression_; }
    // Only this RIC's rows, or every RIC's.
    void SetRic(std::optional<std::int32_t> ric);
    std::optional<std::int32_t> ric() const { return ric_; }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    bool TextFound(int sourceRow, const QModelIndex& sourceParent) const;

    QString pattern_;
    bool regularExpression_ = false;
    std::optional<std::int32_t> ric_;
    // The cells are Unicode strings (an alias may hold any letter): matched as UTF-8.
    std::optional<TextPattern> expression_;
};
