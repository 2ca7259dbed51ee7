#include "app/main/help_window.h"

#include <QUrl>

#include "app/base/resources.h"

HelpWindow::HelpWindow(QWidget* owner) : QTextBrowser(owner) {
    LoadAppResources();
    setWindowFlag(Qt::Window);
    setObjectName("HelpWindow");
    setWindowTitle("Pelorand Help");
    setOpenExternalLinks(true);
    setSource(QUrl("qrc:/help.html"));
    resize(560, 520);
}
