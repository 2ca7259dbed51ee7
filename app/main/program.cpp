#include "app/main/program.h"

Program::Program(wavein::WaveIn& driver, Timestamper clock)
    : splash(), debugpanel(), Main(debugpanel, driver, std::move(clock)) {
    QObject::connect(&splash, &Tsplash::mainWindowDue, &Main, &QWidget::show);
    QObject::connect(&Main, &TMain::formClosed, &splash, &QWidget::close);
}

void Program::Start() {
    splash.show();
}
