// The Help command's window: the program's own help page, shown from the Qt resources.
#pragma once

#include <QTextBrowser>

class HelpWindow final : public QTextBrowser {
    Q_OBJECT

  public:
    explicit HelpWindow(QWidget* owner);
};
