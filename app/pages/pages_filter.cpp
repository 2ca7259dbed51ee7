#include "app/pages/pages_filter.h"

#include <string>

#include "app/pages/pages_model.h"

namespace {

constexpr int kSearched[] = {PagesModel::kRic,      PagesModel::kAlias, PagesModel::kText,
                             PagesModel::kProtocol, PagesModel::kGroup, PagesModel::kFrequency};

}  // namespace

PagesFilter::PagesFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(PagesModel::kSortRole);
}

QString PagesFilter::SetPattern(const QString& pattern, bool regularExpression) {
    pattern_ = pattern;
    regularExpression_ = regularExpression;
    std::string problem;
    expression_.reset();
    if (regularExpression && !pattern.isEmpty()) {
        const QByteArray bytes = pattern.toUtf8();
        expression_ = TextPattern::Compile(
            {bytes.constData(), static_cast<std::size_t>(bytes.size())},
            TextPattern::Letters::kCaseIgnored, TextPattern::Bytes::kUtf8, problem);
    }
    invalidateFilter();
    return QString::fromStdString(problem);
}

void PagesFilter::SetRic(std::optional<std::int32_t> ric) {
    ric_ = ric;
    invalidateFilter();
}

bool PagesFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (ric_ &&
        sourceModel()->index(sourceRow, PagesModel::kRic, sourceParent).data().toInt() != *ric_) {
        return false;
    }
    return TextFound(sourceRow, sourceParent);
}

bool PagesFilter::TextFound(int sourceRow, const QModelIndex& sourceParent) const {
    if (pattern_.isEmpty()) return true;
    // A refused regular expression hides nothing; the window says why.
    if (regularExpression_ && !expression_) return true;
    for (const int column : kSearched) {
        const QString shown =
            sourceModel()->index(sourceRow, column, sourceParent).data().toString();
        if (!regularExpression_) {
            if (shown.contains(pattern_, Qt::CaseInsensitive)) return true;
            continue;
        }
        const QByteArray bytes = shown.toUtf8();
        if (expression_->FoundIn({bytes.constData(), static_cast<std::size_t>(bytes.size())}))
            return true;
    }
    return false;
}
