// The pages table and what the stages added to a page: the repeats column (with the channels in
// its tooltip) for rows read from the archive and for repeats heard live, from the decoding
// thread too; the alias the page had when the alias book has none for its RIC.
#include <gtest/gtest.h>

#include <QTest>
#include <thread>

#include "app/pages/aliases.h"
#include "app/pages/pages_feed.h"
#include "app/pages/pages_model.h"

namespace {

ArchivedPage Row(std::int32_t ric, std::string text, std::int64_t ms) {
    ArchivedPage page;
    page.receivedMs = ms;
    page.ric = ric;
    page.function = 3;
    page.type = "Alphanummeric";
    page.text = std::move(text);
    return page;
}

QString Cell(const PagesModel& model, int row, int column, int role = Qt::DisplayRole) {
    return model.data(model.index(row, column), role).toString();
}

TEST(PagesRepeats, RowsFromTheArchiveShowTheirRepeatsAndAlias) {
    Aliases aliases;
    PagesModel model(aliases);
    ArchivedPage repeated = Row(5, "call", 1000);
    repeated.repeats = 2;
    repeated.channelsHz = {0, 466075000};
    repeated.alias = "Old name";
    model.Add({repeated, Row(6, "once", 2000)});
    EXPECT_EQ(model.headerData(PagesModel::kRepeats, Qt::Horizontal).toString(), "Repeats");
    EXPECT_EQ(Cell(model, 0, PagesModel::kRepeats), "2");
    EXPECT_EQ(Cell(model, 0, PagesModel::kRepeats, Qt::ToolTipRole),
              "Heard on audio input, 466.075 MHz");
    EXPECT_EQ(model.data(model.index(0, PagesModel::kRepeats), PagesModel::kSortRole).toInt(), 2);
    EXPECT_EQ(Cell(model, 1, PagesModel::kRepeats), "");
    EXPECT_EQ(Cell(model, 1, PagesModel::kRepeats, Qt::ToolTipRole), "");
    // The alias the page came with, until the book names the RIC.
    EXPECT_EQ(Cell(model, 0, PagesModel::kAlias), "Old name");
    aliases.SetName(5, "New name");
    EXPECT_EQ(Cell(model, 0, PagesModel::kAlias), "New name");
}

PageRecord Record(std::int32_t ric, std::string_view text) {
    PageRecord page;
    page.ric = ric;
    page.function = 3;
    page.type = "Alphanummeric";
    page.text = text;
    return page;
}

// Live: a repeat finds the newest row of its page, after the pages before it, in order, whether
// it came on the GUI thread or the decoding thread.
TEST(PagesRepeats, LiveRepeatsReachTheirRow) {
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread);
        Aliases aliases;
        PagesModel model(aliases);
        PagesFeed feed(model);
        const auto decode = [&feed] {
            feed.Accept(Record(5, "call"));
            feed.Accept(Record(5, "call"));  // a clean copy after a damaged one: a row of its own
            feed.Accept(Record(6, "other"));
            const std::int64_t channels[] = {466075000, 466100000};
            feed.AcceptRepeat(Record(5, "call"), {1, channels});
            // A repeat of a page the table does not hold changes nothing.
            feed.AcceptRepeat(Record(7, "gone"), {3, channels});
        };
        if (otherThread) {
            std::thread(decode).join();
            QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 3, 5000);
        } else {
            decode();
        }
        ASSERT_EQ(model.rowCount(), 3);
        EXPECT_EQ(Cell(model, 0, PagesModel::kRepeats), "");
        EXPECT_EQ(Cell(model, 1, PagesModel::kRepeats), "1");
        EXPECT_EQ(Cell(model, 1, PagesModel::kRepeats, Qt::ToolTipRole),
                  "Heard on 466.075 MHz, 466.100 MHz");
        EXPECT_EQ(Cell(model, 2, PagesModel::kRepeats), "");
    }
}

}  // namespace
