#include "app/error_box.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QString>
#include <QWidget>

namespace {

void OpenBox(QWidget& parent, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Critical, "Error", text,
                                QMessageBox::Ok | QMessageBox::Cancel, &parent);
    box->setObjectName("ErrorBox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

}  // namespace

ErrorBox::ErrorBox(QWidget& parent) : parent_(parent) {}

void ErrorBox::ReportError(std::string_view text) {
    const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QWidget* parent = &parent_;
    QMetaObject::invokeMethod(
        parent, [parent, message] { OpenBox(*parent, message); }, Qt::AutoConnection);
}
