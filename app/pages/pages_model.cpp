#include "app/pages/pages_model.h"

#include <QColor>
#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <set>

#include "app/pages/aliases.h"
#include "common/national_charset.h"
#include "decoder/page_format.h"
#include "session/alias_charset_stage.h"

namespace {

QString Bytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString ShownTime(std::int64_t receivedMs) {
    return QDateTime::fromMSecsSinceEpoch(receivedMs).toLocalTime().toString("yyyy-MM-dd HH:mm:ss");
}

QString ShownChannels(const ArchivedPage& page) {
    QStringList channels;
    for (const std::int64_t hz : page.channelsHz)
        channels << (hz == 0 ? QString("audio input") : QString::fromStdString(FrequencyText(hz)));
    return channels.isEmpty() ? QString() : "Heard on " + channels.join(", ");
}

QString ShownMark(const ArchivedPage& page) {
    // The view's marks for a page that may be wrong.
    QString mark = page.damaged ? QString("[damaged]") : QString();
    if (page.protocol == Protocol::kFlex && page.incomplete)
        mark += mark.isEmpty() ? "[incomplete]" : " [incomplete]";
    return mark;
}

QString ShownPosition(double seconds) {
    // An archive may hold anything: what no recording lasts is not a place in one.
    constexpr double kLongest = 1e12;
    if (!(seconds >= 0.0 && seconds < kLongest)) return QString();
    const auto tenths = static_cast<long long>(std::floor(seconds * 10.0));
    const long long whole = tenths / 10;
    const QString secondsText =
        QString("%1.%2").arg(whole % 60, 2, 10, QChar('0')).arg(tenths % 10);
    if (whole < 3600) return QString("%1:%2").arg(whole / 60).arg(secondsText);
    return QString("%1:%2:%3")
        .arg(whole / 3600)
        .arg((whole / 60) % 60, 2, 10, QChar('0'))
        .arg(secondsText);
}

PagesModel::PagesModel(Aliases& aliases, int maxRows, QObject* parent)
    : QAbstractTableModel(parent), aliases_(aliases), maxRows_(std::max(maxRows, 1)) {
    connect(&aliases_, &Aliases::changed, this, &PagesModel::AliasChanged);
}

int PagesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PagesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant PagesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ArchivedPage& row = page(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return Shown(row, index.column());
        case Qt::EditRole:
            return index.column() == kAlias ? aliases_.name(row.ric) : Shown(row, index.column());
        case Qt::ToolTipRole:
            return index.column() == kRepeats ? ShownChannels(row) : QVariant();
        case kSortRole:
            return SortKey(row, index.column());
        case Qt::TextAlignmentRole:
            return index.column() == kPosition || index.column() == kBitRate ||
                           index.column() == kRic || index.column() == kFrame ||
                           index.column() == kGroup || index.column() == kFrequency
                       ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                       : QVariant();
        case Qt::BackgroundRole:
            // An alert rule's highlight, across the row.
            return row.highlight.empty() ? QVariant()
                                         : QVariant(QColor(QString::fromStdString(row.highlight)));
        default:
            return {};
    }
}

QVariant PagesModel::Shown(const ArchivedPage& page, int column) const {
    const bool flex = page.protocol == Protocol::kFlex;
    switch (column) {
        case kTime:
            return ShownTime(page.receivedMs);
        case kPosition:
            return ShownPosition(page.position);
        case kBitRate:
            return page.bitRate;
        case kRic:
            if (flex) return QString::fromStdString(CapcodeText(page.ric));
            return page.ric;
        case kAlias:
            // The alias book's name; else the one the page had when it was received.
            if (const QString name = aliases_.name(page.ric); !name.isEmpty()) return name;
            return QString::fromStdString(page.alias);
        case kType:
            return Bytes(page.type);
        case kText:
            return Bytes(page.text);
        case kMark:
            return ShownMark(page);
        case kProtocol:
            return flex ? Bytes(page.mode) : QString("POCSAG");
        case kFrame:
            // "cycle.frame" as the view and the log show them ("04.010"); "" when the frame
            // information word was unreadable.
            return flex && page.cycle >= 0 && page.frame >= 0
                       ? QString("%1.%2")
                             .arg(page.cycle, 2, 10, QChar('0'))
                             .arg(page.frame, 3, 10, QChar('0'))
                       : QString();
        case kGroup:
            return flex && page.group != 0 ? QString::fromStdString(CapcodeText(page.group))
                                           : QString();
        case kFrequency:
            return page.frequencyHz > 0 ? QString::fromStdString(FrequencyText(page.frequencyHz))
                                        : QString();
        case kRepeats:
            return page.repeats > 0 ? QString::number(page.repeats) : QString();
        default:
            return {};
    }
}

QVariant PagesModel::SortKey(const ArchivedPage& page, int column) const {
    switch (column) {
        case kTime:
            return QVariant::fromValue<qint64>(page.receivedMs);
        case kPosition:
            return page.position;
        case kRic:
            return page.ric;
        case kMark:
            return (page.damaged ? 2 : 0) +
                   (page.protocol == Protocol::kFlex && page.incomplete ? 1 : 0);
        case kFrame:
            return page.protocol == Protocol::kFlex && page.cycle >= 0 && page.frame >= 0
                       ? page.cycle * 128 + page.frame
                       : -1;
        case kGroup:
            return page.protocol == Protocol::kFlex ? page.group : 0;
        case kFrequency:
            return QVariant::fromValue<qint64>(page.frequencyHz);
        case kRepeats:
            return page.repeats;
        default:
            return Shown(page, column);
    }
}

QVariant PagesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const kTitles[kColumnCount] = {
        "Time", "Position", "Bit/s",       "RIC",   "Alias",     "Type",   "Text",
        "Mark", "Protocol", "Cycle/Frame", "Group", "Frequency", "Repeats"};
    return section >= 0 && section < kColumnCount ? QString(kTitles[section]) : QVariant();
}

int PagesModel::WidthInDigits(int column) {
    static constexpr int kWidths[kColumnCount] = {20, 9, 6, 10, 15, 14, 30, 10, 12, 11, 10, 12, 8};
    return column >= 0 && column < kColumnCount ? kWidths[column] : 10;
}

Qt::ItemFlags PagesModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == kAlias) flags |= Qt::ItemIsEditable;
    return flags;
}

bool PagesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != kAlias || role != Qt::EditRole) return false;
    aliases_.SetName(page(index.row()).ric, value.toString());
    return true;
}

void PagesModel::Add(std::vector<ArchivedPage> pages) {
    if (pages.empty()) return;
    // Only the newest fit: a batch larger than the table keeps its end.
    const std::size_t keep = std::min(pages.size(), static_cast<std::size_t>(maxRows_));
    const std::size_t overflow = rows_.size() + keep > static_cast<std::size_t>(maxRows_)
                                     ? rows_.size() + keep - static_cast<std::size_t>(maxRows_)
                                     : 0;
    if (overflow > 0) {
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(overflow) - 1);
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(overflow));
        serials_.erase(serials_.begin(), serials_.begin() + static_cast<std::ptrdiff_t>(overflow));
        endRemoveRows();
    }
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(keep) - 1);
    std::move(pages.end() - static_cast<std::ptrdiff_t>(keep), pages.end(),
              std::back_inserter(rows_));
    for (std::size_t i = 0; i < keep; ++i) serials_.push_back(nextSerial_++);
    endInsertRows();
}

bool PagesModel::AddRepeat(const ArchivedPage& copy) {
    for (std::size_t row = rows_.size(); row-- > 0;) {
        ArchivedPage& page = rows_[row];
        if (page.ric != copy.ric || page.function != copy.function ||
            page.protocol != copy.protocol || page.type != copy.type || page.text != copy.text)
            continue;
        page.repeats = copy.repeats;
        page.channelsHz = copy.channelsHz;
        const QModelIndex cell = index(static_cast<int>(row), kRepeats);
        emit dataChanged(cell, cell, {Qt::DisplayRole, kSortRole, Qt::ToolTipRole});
        return true;
    }
    return false;
}

void PagesModel::Reread(const PageTextSettings& settings) {
    if (rows_.empty()) return;
    for (ArchivedPage& page : rows_) {
        // A row read in no variant holds the text as received.
        std::string received = page.receivedText.empty() && page.charset.empty()
                                   ? std::move(page.text)
                                   : std::move(page.receivedText);
        const AliasEntry* entry = settings.aliases.Find(page.ric);
        const std::string& code =
            entry != nullptr && !entry->charset.empty() ? entry->charset : settings.charset;
        const NationalCharset* charset = FindCharset(code);
        page.receivedText.clear();
        page.charset.clear();
        if (charset != nullptr && !charset->pairs.empty() && CarriesCharacters(page.Record())) {
            page.text = ToUnicode(*charset, received);
            page.charset = charset->code;
            page.receivedText = std::move(received);
        } else {
            page.text = std::move(received);
        }
    }
    emit dataChanged(index(0, kText), index(rowCount() - 1, kText),
                     {Qt::DisplayRole, Qt::EditRole, kSortRole});
}

void PagesModel::Clear() {
    beginResetModel();
    rows_.clear();
    serials_.clear();
    endResetModel();
}

void PagesModel::Remove(const std::vector<std::uint64_t>& serials) {
    const std::set<std::uint64_t> gone(serials.begin(), serials.end());
    // Rebuilt in one pass: removing scattered rows one block at a time would move the rows after
    // each block again and again.
    if (std::none_of(serials_.begin(), serials_.end(),
                     [&gone](std::uint64_t serial) { return gone.contains(serial); })) {
        return;
    }
    beginResetModel();
    std::deque<ArchivedPage> rows;
    std::deque<std::uint64_t> kept;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (gone.contains(serials_[row])) continue;
        rows.push_back(std::move(rows_[row]));
        kept.push_back(serials_[row]);
    }
    rows_ = std::move(rows);
    serials_ = std::move(kept);
    endResetModel();
}

void PagesModel::AliasChanged(std::int32_t) {
    if (rows_.empty()) return;
    emit dataChanged(index(0, kAlias), index(rowCount() - 1, kAlias),
                     {Qt::DisplayRole, Qt::EditRole});
}
