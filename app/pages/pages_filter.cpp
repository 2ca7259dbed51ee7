#include "app/pages/pages_filter.h"

#include <string>

#include "app/pages/pages_model.h"

PagesFilter::PagesFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(PagesModel::kSortRole);
}

QString PagesFilter::SetPattern(const QString& pattern) {
    pattern_ = pattern;
    std::string problem;
    const QByteArray bytes = pattern.toUtf8();
    expression_.reset();
    if (!pattern.isEmpty()) {
        expression_ = TextPattern::Compile(
            {bytes.constData(), static_cast<std::size_t>(bytes.size())},
            TextPattern::Letters::kCaseIgnored, TextPattern::Bytes::kUtf8, problem);
    }
    invalidateFilter();
    return QString::fromStdString(problem);
}

bool PagesFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (!expression_) return true;
    for (const int column : {PagesModel::kRic, PagesModel::kAlias, PagesModel::kText,
                             PagesModel::kProtocol, PagesModel::kGroup}) {
        const QByteArray shown =
            sourceModel()->index(sourceRow, column, sourceParent).data().toString().toUtf8();
        if (expression_->FoundIn({shown.constData(), static_cast<std::size_t>(shown.size())}))
            return true;
    }
    return false;
}
