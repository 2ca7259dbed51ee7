#include "app/pages/pages_feed.h"

#include <QMetaObject>
#include <QThread>

#include "app/pages/pages_model.h"

PagesFeed::PagesFeed(PagesModel& model) : model_(model) {}

void PagesFeed::Accept(const PageRecord& page) {
    Take({ArchivedPage::From(page), false});
}

void PagesFeed::AcceptRepeat(const PageRecord& copy, const PageRepeat& repeat) {
    ArchivedPage row = ArchivedPage::From(copy);
    row.repeats = repeat.count;
    row.channelsHz.assign(repeat.channelsHz.begin(), repeat.channelsHz.end());
    Take({std::move(row), true});
}

void PagesFeed::Take(Item item) {
    const bool onGuiThread = QThread::currentThread() == thread();
    bool queued = false;
    bool post = false;
    {
        const std::lock_guard lock(mutex_);
        if (!onGuiThread || !waiting_.empty()) {
            waiting_.push_back(std::move(item));
            queued = true;
            post = !posted_;
            posted_ = true;
        }
    }
    if (!queued) {
        std::vector<Item> one;
        one.push_back(std::move(item));
        Hand(model_, std::move(one));
    } else if (post) {
        QMetaObject::invokeMethod(this, &PagesFeed::Flush, Qt::QueuedConnection);
    }
}

void PagesFeed::Flush() {
    std::vector<Item> items;
    {
        const std::lock_guard lock(mutex_);
        items.swap(waiting_);
        posted_ = false;
    }
    Hand(model_, std::move(items));
}

// Pages go in as runs, in one insertion each; a repeat finds the rows before it in place.
void PagesFeed::Hand(PagesModel& model, std::vector<Item> items) {
    std::vector<ArchivedPage> pages;
    for (Item& item : items) {
        if (!item.repeat) {
            pages.push_back(std::move(item.page));
            continue;
        }
        model.Add(std::move(pages));
        pages.clear();
        model.AddRepeat(item.page);
    }
    model.Add(std::move(pages));
}
