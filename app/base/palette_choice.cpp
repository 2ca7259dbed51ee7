#include "app/base/palette_choice.h"

#include <QApplication>
#include <QColor>

#include "app/base/user_settings.h"

namespace {

constexpr auto kPaletteKey = "view/palette";

struct Colours {
    QColor window, text, base, alternate, button, highlight, highlightedText, link, disabled;
};

QPalette Build(const Colours& c) {
    QPalette palette;
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::WindowText, c.text);
    palette.setColor(QPalette::Base, c.base);
    palette.setColor(QPalette::AlternateBase, c.alternate);
    palette.setColor(QPalette::ToolTipBase, c.base);
    palette.setColor(QPalette::ToolTipText, c.text);
    palette.setColor(QPalette::PlaceholderText, c.disabled);
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::Button, c.button);
    palette.setColor(QPalette::ButtonText, c.text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, c.link);
    palette.setColor(QPalette::Highlight, c.highlight);
    palette.setColor(QPalette::HighlightedText, c.highlightedText);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, c.disabled);
    return palette;
}

}  // namespace

// Grey rather than black, and text a little short of white: easier on the eyes through a night.
QPalette DarkPalette() {
    return Build({QColor(45, 45, 48), QColor(220, 220, 220), QColor(30, 30, 32), QColor(40, 40, 44),
                  QColor(55, 55, 60), QColor(42, 110, 187), Qt::white, QColor(110, 170, 240),
                  QColor(128, 128, 128)});
}

QPalette LightPalette() {
    return Build({QColor(239, 239, 239), Qt::black, Qt::white, QColor(245, 245, 245),
                  QColor(239, 239, 239), QColor(48, 140, 198), Qt::white, QColor(0, 0, 238),
                  QColor(160, 160, 160)});
}

PaletteChoice StoredPaletteChoice() {
    const QString stored = PelorandSettings().value(kPaletteKey).toString();
    if (stored == "dark") return PaletteChoice::kDark;
    if (stored == "light") return PaletteChoice::kLight;
    return PaletteChoice::kFollowDesktop;
}

void StorePaletteChoice(PaletteChoice choice) {
    const char* word = choice == PaletteChoice::kDark    ? "dark"
                       : choice == PaletteChoice::kLight ? "light"
                                                         : "desktop";
    PelorandSettings().setValue(kPaletteKey, word);
}

void ApplyPalette(PaletteChoice choice) {
    switch (choice) {
        case PaletteChoice::kDark:
            QApplication::setPalette(DarkPalette());
            return;
        case PaletteChoice::kLight:
            QApplication::setPalette(LightPalette());
            return;
        case PaletteChoice::kFollowDesktop:
            // A palette that sets no role is none of the program's own.
            QApplication::setPalette(QPalette());
            return;
    }
}
