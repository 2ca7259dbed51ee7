// Start-up: the three windows, created once each in their order (the splash screen first, then
// the hidden debug panel, then the hidden main window, whose creation needs the panel) and wired
// together. Closing the main window closes the splash screen, and that ends the program.
#pragma once

#include "app/debug/tdebugpanel.h"
#include "app/main/tmain.h"
#include "app/main/tsplash.h"
#include "common/format_timestamp.h"
#include "sources/wavein.h"

class Program {
  public:
    explicit Program(wavein::WaveIn& driver, Timestamper clock = Timestamper());
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the splash screen; the event loop does the rest.
    void Start();

    Tsplash splash;
    Tdebugpanel debugpanel;
    TMain Main;
};
