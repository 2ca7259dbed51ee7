#include "app/main/error_box.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

ErrorBox::ErrorBox(QWidget& parent) : parent_(parent) {}

void ErrorBox::ReportError(std::string_view text) {
    const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (QThread::currentThread() == thread() && posted_.load() == 0) {
        Enqueue(message);
        return;
    }
    ++posted_;
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            --posted_;
            Enqueue(message);
        },
        Qt::QueuedConnection);
}

void ErrorBox::Enqueue(const QString& message) {
    waiting_.push_back(message);
    if (!open_) ShowNext();
}

void ErrorBox::ShowNext() {
    open_ = nullptr;
    if (waiting_.empty()) return;
    auto* box = new QMessageBox(QMessageBox::Critical, "Error", waiting_.front(),
                                QMessageBox::Ok | QMessageBox::Cancel, &parent_);
    waiting_.pop_front();
    box->setObjectName("ErrorBox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // This object as the context: a box that outlives the reporter opens nothing after it.
    connect(box, &QDialog::finished, this, &ErrorBox::ShowNext);
    open_ = box;
    box->show();
}
