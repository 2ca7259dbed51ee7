// The debug panel: created hidden; View > Debug panel shows it. Its "from file" box mirrors which
// input the next run uses; "Show wave" opens the live wave view (app/main/extra_controls.h).
#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;

class Tdebugpanel final : public QWidget {
    Q_OBJECT

  public:
    Tdebugpanel();

    void Button2Click() {}
    void fileInputClick() {}

    QPushButton* Button2;
    QCheckBox* fileInput;
};
