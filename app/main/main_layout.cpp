// The main window's controls and status bar, built in their designed places.
#include "app/main/main_layout.h"

#include <QKeySequence>
#include <QPixmap>

#include "app/base/design_font.h"
#include "app/base/resources.h"
#include "pelorand_version.h"

namespace {

template <typename Widget>
Widget* Place(Widget* widget, const char* name, QRect box) {
    widget->setObjectName(name);
    widget->setGeometry(box);
    return widget;
}

QLabel* Caption(QWidget* client, const char* name, QRect box, const QString& text,
                const QFont& font) {
    auto* label = Place(new QLabel(text, client), name, box);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FitTextToBox(*label);
    return label;
}

// Pictures are drawn unscaled at the top left of their control.
QLabel* Picture(QWidget* client, const char* name, QRect box, const char* resource) {
    auto* image = Place(new QLabel(client), name, box);
    image->setPixmap(QPixmap(resource));
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return image;
}

QFrame* Bevel(QWidget* client, const char* name, QRect box) {
    auto* frame = Place(new QFrame(client), name, box);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // A frame only: it must not take the clicks of the controls inside it.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    return frame;
}

QStatusBar* StatusPanels(QMainWindow& window) {
    auto* bar = new QStatusBar(&window);
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(true);
    bar->setFixedHeight(19);
    // The panels keep their widths and are cut off at the right edge of a narrow window.
    bar->setMinimumWidth(1);
    const struct {
        int width;
        const char* text;
    } panels[] = {
        {200, "\u00A9 The Pelorand developers"}, {80, "Version " PELORAND_VERSION}, {50, ""}};
    int number = 1;
    for (const auto& panel : panels) {
        auto* label = new QLabel(panel.text, bar);
        label->setObjectName(QString("Panel%1").arg(number++));
        label->setFixedWidth(panel.width);
        bar->addWidget(label);
    }
    window.setStatusBar(bar);
    return bar;
}

QPlainTextEdit* Memo(QWidget* client) {
    auto* memo = Place(new QPlainTextEdit(client), "Memo1", {3, 65, 454, 232});
    memo->setFont(DesignFont(Face::Courier, 11));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return memo;
}

QCheckBox* Check(QWidget* client, const char* name, QRect box) {
    auto* check = Place(new QCheckBox(client), name, box);
    check->setChecked(true);
    return check;
}

}  // namespace

MainLayout::MainLayout(QMainWindow& window) : client(new QWidget(&window)) {
    LoadAppResources();
    client->setObjectName("client");
    window.setFont(DesignFont(Face::MsSansSerif, 11));
    window.setCentralWidget(client);
    const QFont arial = DesignFont(Face::Arial, 11);

    Label1 = Caption(client, "Label1", {8, 36, 32, 14}, "Power", arial);
    Label3 = Caption(client, "Label3", {131, 12, 47, 14}, "Nummeric", arial);
    Label4 = Caption(client, "Label4", {131, 34, 48, 14}, "Character", arial);
    Image2 = Picture(client, "Image2", {17, 20, 13, 12}, ":/lamp_unlit.xpm");
    Image1 = Picture(client, "Image1", {17, 20, 14, 11}, ":/lamp_lit.xpm");
    Image1->hide();
    Bevel1 = Bevel(client, "Bevel1", {1, 3, 182, 56});
    Bevel2 = Bevel(client, "Bevel2", {189, 3, 162, 56});
    Label2 = Caption(client, "Label2", {200, 16, 46, 13}, "Inputlevel", window.font());
    StatusBar1 = StatusPanels(window);
    Memo1 = Memo(client);
    onOff = Place(new QPushButton("&Start", client), "onOff", {46, 13, 52, 38});
    onOff->setFont(arial);
    ChkNum = Check(client, "ChkNum", {110, 12, 14, 16});
    ChkChar = Check(client, "ChkChar", {110, 35, 14, 16});
    ProgressBar1 = Place(new QProgressBar(client), "ProgressBar1", {197, 35, 144, 16});
    ProgressBar1->setRange(0, 128);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    QWidget::setTabOrder(Memo1, onOff);
    QWidget::setTabOrder(onOff, ChkNum);
    QWidget::setTabOrder(ChkNum, ChkChar);
    QWidget::setTabOrder(ChkChar, ProgressBar1);

    MainMenu1 = window.menuBar();
    MainMenu1->setObjectName("MainMenu1");
    View1 = MainMenu1->addMenu("&View");
    View1->setObjectName("View1");
    Trace1 = View1->addAction("&Trace");
    Trace1->setObjectName("Trace1");
    Trace1->setCheckable(true);

    Input1 = MainMenu1->addMenu("&Input");
    Input1->setObjectName("Input1");
    InputGroup = new QActionGroup(Input1);
    SoundCard1 = Input1->addAction("&Sound card");
    SoundCard1->setObjectName("SoundCard1");
    WaveFile1 = Input1->addAction("&WAV file");
    WaveFile1->setObjectName("WaveFile1");
    for (QAction* choice : {SoundCard1, WaveFile1}) {
        choice->setCheckable(true);
        InputGroup->addAction(choice);
    }
    SoundCard1->setChecked(true);
    Input1->addSeparator();
    OpenWaveFile1 = Input1->addAction("&Open WAV file\u2026");
    OpenWaveFile1->setObjectName("OpenWaveFile1");

    Help1 = MainMenu1->addAction("&Help");
    Help1->setObjectName("Help1");
    Help1->setShortcut(QKeySequence::HelpContents);
}
