#include "app/debug/tdebugpanel.h"

#include <QCheckBox>
#include <QPushButton>

#include "app/base/design_font.h"

Tdebugpanel::Tdebugpanel() {
    setObjectName("debugpanel");
    setWindowTitle("Debug panel");
    setFont(DesignFont(Face::MsSansSerif, 11));
    move(200, 108);
    resize(209, 67);

    Button2 = new QPushButton("Show wave", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(8, 8, 77, 22);
    connect(Button2, &QPushButton::clicked, this, &Tdebugpanel::Button2Click);

    fileInput = new QCheckBox("from file", this);
    fileInput->setObjectName("fileInput");
    fileInput->setGeometry(104, 8, 97, 17);
    fileInput->setChecked(false);
    connect(fileInput, &QCheckBox::clicked, this, &Tdebugpanel::fileInputClick);
}
