// The debug panel: created hidden and never shown. Its "from file" box mirrors which input the
// next run uses; neither of its controls does anything when used.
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
