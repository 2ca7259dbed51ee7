#include "app/base/design_font.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

namespace {

// Metric-compatible free faces first, then the condensed DejaVu, which comes close to the width
// of the old sans faces where nothing better is installed.
QStringList Families(Face face) {
    switch (face) {
        case Face::MsSansSerif:
            return {"MS Sans Serif", "Microsoft Sans Serif",  "Liberation Sans",
                    "Arimo",         "DejaVu Sans Condensed", "DejaVu Sans"};
        case Face::Arial:
            return {"Arial", "Liberation Sans", "Arimo", "DejaVu Sans Condensed", "DejaVu Sans"};
        case Face::Verdana:
            return {"Verdana", "DejaVu Sans Condensed", "DejaVu Sans"};
        case Face::Courier:
            return {"Courier", "Courier New", "Liberation Mono", "Cousine", "DejaVu Sans Mono"};
    }
    return {};
}

}  // namespace

QFont DesignFont(Face face, int pixelSize, bool bold) {
    QFont font;
    font.setFamilies(Families(face));
    font.setStyleHint(face == Face::Courier ? QFont::TypeWriter : QFont::SansSerif);
    font.setFixedPitch(face == Face::Courier);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void FitTextToBox(QLabel& label) {
    QFont font = label.font();
    constexpr int kSmallestReadable = 7;
    while (font.pixelSize() > kSmallestReadable &&
           QFontMetrics(font).horizontalAdvance(label.text()) > label.width()) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    label.setFont(font);
}
