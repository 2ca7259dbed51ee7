// The window's Decoder menu (under View, beside Trace, so the menu bar keeps its designed
// items): "Correct bit errors", "Robust bit timing" and the bit rate. Each writes DecoderOptions
// at once; the decoder reads them at the next Start.
#pragma once

#include <QMenu>

#include "common/decoder_options.h"

class QAction;
class QActionGroup;
struct DecoderMenu {
    DecoderMenu(QMenu& parent, DecoderOptions& options);

    QMenu* Decoder1;
    QAction* Correct1;
    QAction* Robust1;
    QMenu* BitRate1;
    QActionGroup* BitRateGroup;
    QAction* Baud512;
    QAction* Baud1200;
    QAction* Baud2400;
    QAction* BaudAuto;
};
