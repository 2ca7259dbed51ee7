#include "app/pages/pages_feed.h"

#include <QMetaObject>
#include <QThread>

#include "app/pages/pages_model.h"

PagesFeed::PagesFeed(PagesModel& model) : model_(model) {}

void PagesFeed::Accept(const PageRecord& page) {
    ArchivedPage row = ArchivedPage::From(page);
    const bool onGuiThread = QThread::currentThread() == thread();
    bool queued = false;
    bool post = false;
    {
        const std::lock_guard lock(mutex_);
        if (!onGuiThread || !waiting_.empty()) {
            waiting_.push_back(std::move(row));
            queued = true;
            post = !posted_;
            posted_ = true;
        }
    }
    if (!queued) {
        model_.Add({std::move(row)});
    } else if (post) {
        QMetaObject::invokeMethod(this, &PagesFeed::Flush, Qt::QueuedConnection);
    }
}

void PagesFeed::Flush() {
    std::vector<ArchivedPage> pages;
    {
        const std::lock_guard lock(mutex_);
        pages.swap(waiting_);
        posted_ = false;
    }
    model_.Add(std::move(pages));
}
