// The controls of the main window, created in their designed order, place and size (client
// coordinates below the menu bar, in pixels). Each carries its design name as objectName.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

struct MainLayout {
    explicit MainLayout(QMainWindow& window);

    QWidget* client;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Image2;  // the unlit lamp
    QLabel* Image1;  // the lit lamp, over Image2 while a run is active
    QFrame* Bevel1;
    QFrame* Bevel2;
    QLabel* Label2;
    QStatusBar* StatusBar1;
    QPlainTextEdit* Memo1;
    QPushButton* onOff;
    QCheckBox* ChkNum;
    QCheckBox* ChkChar;
    QProgressBar* ProgressBar1;

    QMenuBar* MainMenu1;
    QMenu* View1;
    QAction* Trace1;
    QMenu* Input1;
    QActionGroup* InputGroup;
    QAction* SoundCard1;
    QAction* WaveFile1;
    QAction* OpenWaveFile1;
    QAction* Help1;
};
