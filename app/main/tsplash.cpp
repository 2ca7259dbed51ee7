// The splash screen's bevels, title and version, and its one-shot timer.
#include "app/main/tsplash.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPalette>

#include "app/base/design_font.h"
#include "app/base/window_place.h"
#include "pelorand_version.h"

namespace {

QFrame* Bevel(QWidget* parent, const char* name, QRect box, int style) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setGeometry(box);
    frame->setFrameStyle(style);
    return frame;
}

QLabel* Title(QWidget* parent, const char* name, QRect box, const QString& text,
              const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(box);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FitTextToBox(*label);
    return label;
}

}  // namespace

Tsplash::Tsplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("splash");
    setWindowTitle(" ");
    setFixedSize(427, 273);
    setFont(DesignFont(Face::MsSansSerif, 11));

    Bevel2 = Bevel(this, "Bevel2", {7, 6, 412, 259}, QFrame::Box | QFrame::Sunken);
    Bevel1 = Bevel(this, "Bevel1", {0, 0, 427, 273}, QFrame::Panel | QFrame::Raised);
    Label1 = Title(this, "Label1", {283, 187, 118, 24}, "Version " PELORAND_VERSION,
                   DesignFont(Face::MsSansSerif, 19, true));
    Label3 =
        Title(this, "Label3", {160, 122, 241, 65}, "Pelorand", DesignFont(Face::Verdana, 53, true));

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kTimerInterval);
    connect(Timer1, &QTimer::timeout, this, &Tsplash::Timer1Timer);
    Timer1->start();
}

void Tsplash::Timer1Timer() {
    hide();
    Timer1->stop();
    emit mainWindowDue();
}

void Tsplash::showEvent(QShowEvent* event) {
    CentreOnScreen(*this);
    QWidget::showEvent(event);
}

void Tsplash::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    emit closed();
}
