// The pages table's rows: every page the window has received, after the recent ones from the
// archive, oldest first, at most a fixed number (past it the oldest go, as in the view). One row
// is the record the JSON output and the archive already use. GUI thread only: pages decoded on
// another thread arrive through PagesFeed.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <deque>
#include <vector>

#include "app/base/memo_view.h"
#include "outputs/archived_page.h"

class Aliases;
struct PageTextSettings;

class PagesModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    // The RIC column shows a FLEX capcode as nine digits, as peers print it; the protocol column
    // "POCSAG" or the FLEX mode ("FLEX 6400/4"); cycle/frame and group only for FLEX pages; the
    // frequency only for a page from a radio channel; the repeats only for a page heard again.
    enum Column {
        kTime,
        kPosition,
        kBitRate,
        kRic,
        kAlias,
        kType,
        kText,
        kMark,
        kProtocol,
        kFrame,
        kGroup,
        kFrequency,
        kRepeats,
        kColumnCount
    };
    // The value a column sorts by (a number where the shown text would sort wrongly).
    static constexpr int kSortRole = Qt::UserRole;
    static constexpr int kMaxRows = MemoView::kMaxLines;

    explicit PagesModel(Aliases& aliases, int maxRows = kMaxRows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The alias column names the row's RIC, in every row that has it.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void Add(std::vector<ArchivedPage> pages);
    // A later copy of a page in the table: the newest row of that page takes its repeat count and
    // channels. False when the page is not in the table (gone, or never shown).
    bool AddRepeat(const ArchivedPage& copy);
    void Clear();
    // Reads every row's text again as the settings say: a text page in its RIC's national
    // variant (or the program's), from the text as it was received; the others as received.
    void Reread(const PageTextSettings& settings);
    // A column's starting width, in widths of the digit 0.
    static int WidthInDigits(int column);
    // Removes the rows of these serials; those already gone are passed over.
    void Remove(const std::vector<std::uint64_t>& serials);
    const ArchivedPage& page(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // Names a row for as long as it is in the table, whatever rows come or go before it.
    std::uint64_t serial(int row) const { return serials_[static_cast<std::size_t>(row)]; }
    int maxRows() const { return maxRows_; }

  private:
    QVariant Shown(const ArchivedPage& page, int column) const;
    QVariant SortKey(const ArchivedPage& page, int column) const;
    void AliasChanged(std::int32_t ric);

    Aliases& aliases_;
    int maxRows_;
    std::deque<ArchivedPage> rows_;
    // Beside rows_, one for one.
    std::deque<std::uint64_t> serials_;
    std::uint64_t nextSerial_ = 0;
};

// "2026-12-15 22:30:05", local time: the table is read by the person at the receiver.
QString ShownTime(std::int64_t receivedMs);
// "[damaged]", "[damaged] [incomplete]" (a FLEX message whose fragments did not all arrive) or "".
QString ShownMark(const ArchivedPage& page);
// "Heard on 466.075 MHz, 466.100 MHz": the channels a repeated page came on; "" for none.
QString ShownChannels(const ArchivedPage& page);
// "0:05.3", "1:23.4" or "1:02:03.4" into the recording; "" when not known (live input).
QString ShownPosition(double seconds);
