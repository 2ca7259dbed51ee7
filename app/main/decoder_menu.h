// The window's Decoder menu, in the menu bar after View: "Enhanced decoding" (the three below at
// once), "Correct bit errors", "Robust bit timing", the bit rate and the protocol. Each writes
// DecoderOptions at once; the decoder reads them at the next Start. The menu remembers its choices
// itself.
#pragma once

#include <QMenu>
#include <QMenuBar>

#include "common/decoder_options.h"

class QAction;
class QActionGroup;

class DecoderMenu {
  public:
    // Inserted into the bar right after the `after` menu.
    DecoderMenu(QMenuBar& bar, QMenu& after, DecoderOptions& options);

    // The choices of the last session, through the actions so that check marks and options
    // cannot disagree; with none stored the menu keeps what the options held.
    void LoadSettings();
    void SaveSettings() const;
    // Checks the bit rate's item as the user would; a rate the menu does not offer is ignored.
    void SetBaud(int baud);
    // Checks the protocol's item as the user would; an unknown protocol is ignored.
    void SetProtocol(int protocol);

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
    QMenu* Protocol1;
    QActionGroup* ProtocolGroup;
    QAction* ProtocolPocsag;
    QAction* ProtocolFlex;
    QAction* ProtocolAuto;

  private:
    DecoderOptions& options_;
};
