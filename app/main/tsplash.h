// The splash screen: borderless, centred, the program's name and version in bevels. Its
// one-shot timer, counted from its creation, hides it and asks for the main window. Closing it
// ends the program.
#pragma once

#include <QTimer>
#include <QWidget>

class QFrame;
class QLabel;

class Tsplash final : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTimerInterval = 2500;

    Tsplash();

    void Timer1Timer();

  signals:
    // The timer has hidden the splash screen: time for the main window.
    void mainWindowDue();
    // The splash screen was closed: the program ends.
    void closed();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QFrame* Bevel2;
    QFrame* Bevel1;
    QLabel* Label1;
    QLabel* Label3;
    QTimer* Timer1;
};
