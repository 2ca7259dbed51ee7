// pelorand: the desktop program. The splash screen first, the main window after it; the program
// ends when the main window is closed. It reads no arguments; the main window remembers the
// user's choices from one session to the next (tmain_settings.cpp).
#include <QApplication>
#include <chrono>

#include "app/main/program.h"
#include "pelorand_version.h"
#include "sources/portaudio_wavein.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Pelorand");
    QApplication::setApplicationVersion(PELORAND_VERSION);
    QApplication::setDesktopFileName("pelorand");
    // The splash screen, hidden after start-up, is what ends the program when it closes.
    QApplication::setQuitOnLastWindowClosed(false);

    // The window never waits longer than this on the sound card: a device that has not opened,
    // or handed its buffers back at Stop, within it is given up and reported.
    PortAudioWaveIn soundCard(std::chrono::seconds(2));
    Program program(soundCard);
    QObject::connect(&program.splash, &Tsplash::closed, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    program.Start();
    return QApplication::exec();
}
