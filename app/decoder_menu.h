// The window's Decoder menu, in the menu bar after View: "Enhanced decoding" (the three below at
// once), "Correct bit errors",
// "Robust bit timing" and the bit rate. Each writes DecoderOptions
// at once; the decoder reads them at the next Start.
#pragma once

#include <QMenu>
#include <QMenuBar>

#include "common/decoder_options.h"

class QAction;
class QActionGroup;
struct DecoderMenu {
    // Inserted into the bar right after the `after` menu.
    DecoderMenu(QMenuBar& bar, QMenu& after, DecoderOptions& options);

    QMenu* Decoder1;
    QAction* Enhanced1;
    QAction* Correct1;
    QAction* Robust1;
    QMenu* BitRate1;
    QActionGroup* BitRateGroup;
    QAction* Baud512;
    QAction* Baud1200;
    QAction* Baud2400;
    QAction* BaudAuto;
};
