// window_file_bench FILE [enhanced]: the seconds the main window takes for a file run of FILE,
// from the Start press to the run's end (every page in the table and the view by then), with the
// event loop turning as it does in the program. Run by bench/window_vs_cli.sh, which gives it the
// offscreen platform and a fresh home, so that no remembered setting of the user's counts.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/debug/tdebugpanel.h"
#include "app/main/tmain.h"
#include "tests/support/fake_wavein.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_file_bench FILE [enhanced]\n");
        return 2;
    }
    const bool enhanced = argc > 2 && std::strcmp(argv[2], "enhanced") == 0;
    QApplication application(argc, argv);
    FakeWaveIn driver;
    Tdebugpanel debugpanel;
    TMain main(debugpanel, driver);
    main.SetWaveFileName(QString::fromLocal8Bit(argv[1]));
    main.SetFromFile(true);
    auto* enhancedAction = main.findChild<QAction*>("Enhanced1");
    if (enhancedAction && enhancedAction->isChecked() != enhanced) enhancedAction->trigger();
    main.show();

    QEventLoop loop;
    QObject::connect(&main, &TMain::runEnded, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    QTimer::singleShot(0, [&] {
        timer.start();
        main.findChild<QPushButton*>("onOff")->click();
    });
    loop.exec();
    std::printf("%.3f %d\n", static_cast<double>(timer.nsecsElapsed()) / 1e9,
                main.status().pages());
    return 0;
}
