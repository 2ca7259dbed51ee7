// Between the page fan-out and the pages table: a page may be decoded on the capture thread,
// the table lives on the GUI thread. Pages from elsewhere are collected and handed over in one
// queued call per batch, in order; on the GUI thread (a file run) a page goes straight in, unless
// earlier ones still wait, so it cannot overtake them.
#pragma once

#include <QObject>
#include <mutex>
#include <vector>

#include "outputs/archived_page.h"

class PagesModel;

class PagesFeed final : public QObject, public PageSink {
    Q_OBJECT

  public:
    // Lives on the model's thread; calls still queued when it goes are dropped.
    explicit PagesFeed(PagesModel& model);

    void Accept(const PageRecord& page) override;
    // The page's row shows the count and the channels.
    void AcceptRepeat(const PageRecord& copy, const PageRepeat& repeat) override;

  private:
    // A page, or a repeat of one, in the order they came.
    struct Item {
        ArchivedPage page;
        bool repeat = false;
    };

    void Take(Item item);
    void Flush();
    static void Hand(PagesModel& model, std::vector<Item> items);

    PagesModel& model_;
    std::mutex mutex_;
    std::vector<Item> waiting_;
    bool posted_ = false;
};
