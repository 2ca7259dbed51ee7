#include "app/pages/pages_filter.h"

#include "app/pages/pages_model.h"

PagesFilter::PagesFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(PagesModel::kSortRole);
}

QString PagesFilter::SetPattern(const QString& pattern) {
    pattern_ = pattern;
    expression_ = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
    QString problem;
    if (!expression_.isValid()) problem = expression_.errorString();
    filtering_ = !pattern.isEmpty() && problem.isEmpty();
    invalidateFilter();
    return problem;
}

bool PagesFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (!filtering_) return true;
    for (const int column : {PagesModel::kRic, PagesModel::kAlias, PagesModel::kText}) {
        const QString shown =
            sourceModel()->index(sourceRow, column, sourceParent).data().toString();
        if (expression_.match(shown).hasMatch()) return true;
    }
    return false;
}
