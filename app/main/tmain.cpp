// The main window's creation and its handlers other than Start/Stop (those are in tmain_run.cpp).
#include "app/main/tmain.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMetaObject>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>

#include "app/base/messages_window.h"
#include "app/base/window_place.h"
#include "app/debug/tdebugpanel.h"
#include "app/main/device_menu.h"
#include "app/main/extra_controls.h"
#include "app/main/help_window.h"
#include "app/main/monitoring_layout.h"
#include "app/pages/pages_window.h"
#include "app/radio/window_radio.h"

TMain::TMain(Tdebugpanel& debugpanel, wavein::WaveIn& driver, Timestamper clock)
    : ui_(*this),
      debugpanel_(debugpanel),
      errors_(*this),
      view_(*ui_.Memo1),
      meter_(*ui_.ProgressBar1),
      status_(*ui_.StatusBar1),
      pages_(*this, *ui_.View1),
      indicators_(*ui_.StatusBar1, messages_, [this] { Messages1Click(); }),
      reports_(indicators_, errors_),
      session_(view_, meter_, options_, reports_, {&status_, &pages_.feed()}, std::move(clock)),
      audioDev_(driver, errors_, session_.input()),
      fileProgress_(session_.input(),
                    [this](double seconds, std::optional<double> fraction) {
                        // On the worker thread: shown on the GUI thread, if still the same run.
                        const std::uint64_t run = runNumber_;
                        QMetaObject::invokeMethod(
                            this,
                            [this, run, seconds, fraction] {
                                if (run == runNumber_ && runActive_)
                                    status_.SetProgress(seconds, fraction);
                            },
                            Qt::QueuedConnection);
                    }),
      waveFile_(fileRun_.input(), [this] { fileEnded_.store(true); }) {
    setObjectName("Main");
    setWindowTitle("Pelorand");
    resize(kDesignedSize);
    // Sizeable without a lower limit: the layout would otherwise make the status bar's panels one.
    setMinimumSize(1, 1);
    devices_ = new DeviceMenu(*ui_.Input1, driver);
    radio_ = new WindowRadio(*ui_.Input1, ui_.WaveFile1, *ui_.InputGroup, *ui_.client);
    ConnectControls();

    SetFromFile(false);
    extras_ = new ExtraControls(*this, *ui_.View1, debugpanel_, session_.decoder(), options_,
                                [this] { return session_.decoder().sampleRate(); });
    alerts_ = std::make_unique<WindowAlerts>(
        *this, *ui_.View1, session_.alerts(), WindowAlerts::DefaultRulesPath(),
        [this]() -> std::optional<ArchivedPage> {
            const PagesWindow* table = pages_.pagesWindow();
            if (table == nullptr) return std::nullopt;
            const std::vector<const ArchivedPage*> chosen = table->SelectedPages();
            if (chosen.empty()) return std::nullopt;
            return *chosen.front();
        });
    // A failed command or webhook: on the alerts indicator (with the message log) and for a
    // while on the status line; a modal box would stop nobody's decoding but would be in the way.
    connect(alerts_.get(), &WindowAlerts::failed, this, [this](const QString& sentence) {
        indicators_.SetAlerts(OutputIndicators::State::kFailed, sentence);
        ShowNote(*this, sentence);
    });
    connect(alerts_.get(), &WindowAlerts::rulesApplied, this,
            [this] { indicators_.SetAlerts(OutputIndicators::State::kOff); });
    if (const QString refusal = alerts_->RefusalSentence(); !refusal.isEmpty())
        errors_.ReportError(refusal.toStdString());
    // The rules see the aliases as the pages table names them.
    const auto shareAliases = [this] { alerts_->SetAliases(pages_.aliases().book()); };
    shareAliases();
    connect(&pages_.aliases(), &Aliases::changed, this, shareAliases);
    Messages1 = ui_.View1->addAction("&Messages");
    Messages1->setObjectName("Messages1");
    connect(Messages1, &QAction::triggered, this, &TMain::Messages1Click);
    monitoring_ = new MonitoringLayout(
        *this, *ui_.client, kDesignedSize, *ui_.View1, pages_, [this](std::optional<QSize> size) {
            view_.Resize(size ? *size : frameGeometry().size() - kViewMargin);
        });
    LoadSettings();
}

// The archive and the broker are kept from one run to the next: closed with the window. The help
// window goes with its Qt parent.
TMain::~TMain() {
    // The layout's table shows the pages model, which goes before the window's widgets do.
    monitoring_->ReleaseTable();
    StopFileRun();
    session_.CloseArchive();
    session_.StopMqtt();
}

void TMain::ConnectControls() {
    auto* outputs = new QTimer(this);
    connect(outputs, &QTimer::timeout, this, &TMain::FollowBroker);
    connect(outputs, &QTimer::timeout, this, &TMain::FollowArchive);
    outputs->start(1000);
    connect(ui_.onOff, &QPushButton::clicked, this, &TMain::onOffClick);
    connect(ui_.ChkNum, &QCheckBox::toggled, this, [this](bool on) {
        options_.numeric = on;
        radio_->SetSwitches(options_);
    });
    connect(ui_.ChkChar, &QCheckBox::toggled, this, [this](bool on) {
        options_.alphanumeric = on;
        radio_->SetSwitches(options_);
    });
    connect(ui_.Trace1, &QAction::triggered, this, &TMain::Trace1Click);
    connect(ui_.SoundCard1, &QAction::triggered, this, [this] { SetFromFile(false); });
    connect(ui_.WaveFile1, &QAction::triggered, this, [this] { SetFromFile(true); });
    connect(ui_.OpenWaveFile1, &QAction::triggered, this, &TMain::OpenWaveFile1Click);
    connect(ui_.Help1, &QAction::triggered, this, &TMain::Help1Click);
    connect(devices_, &DeviceMenu::chosenChanged, this, [this] { ShowInput(); });
    connect(radio_, &WindowRadio::inputChanged, this, [this] {
        // A dialog cancelled leaves the input it found.
        if (!radio_->chosen()) (fromFile_ ? ui_.WaveFile1 : ui_.SoundCard1)->setChecked(true);
        ShowInput();
    });
    connect(radio_, &WindowRadio::lostChanged, this,
            [this](const QString& lost) { status_.SetLost(lost); });
    // A copy swapped in whole: the worker reads the book it has while the window edits its own.
    // The rows already in the pages table are read again as the pages to come will be.
    connect(&pages_.aliases(), &Aliases::pageTextChanged, this, [this] {
        const std::shared_ptr<const PageTextSettings> settings = pages_.aliases().PageText();
        session_.SetPageText(settings);
        pages_.model().Reread(*settings);
    });
    connect(&pages_, &WindowPages::outputsChanged, this, [this](bool archive, bool broker) {
        if (archive) {
            session_.CloseArchive();
            indicators_.SetArchive(OutputIndicators::State::kOff);
        }
        if (broker) {
            session_.StopMqtt();
            indicators_.SetMqtt(OutputIndicators::State::kOff);
        }
    });
}

void TMain::SetFromFile(bool fromFile) {
    // The input of a run is fixed by its Start.
    if (runActive_) return;
    fromFile_ = fromFile;
    (fromFile_ ? ui_.WaveFile1 : ui_.SoundCard1)->setChecked(true);
    debugpanel_.fileInput->setChecked(fromFile_);
    if (radio_->chosen()) radio_->SetChosen(false);
    ShowInput();
}

void TMain::ShowInput() {
    if (radio_->chosen()) {
        status_.SetInput(radio_->settings().InputName());
        return;
    }
    status_.SetInput(fromFile_ ? QFileInfo(waveFileName()).fileName() : devices_->InputName());
}

QString TMain::waveFileName() const {
    return QString::fromStdString(waveFile_.fileName());
}

void TMain::SetWaveFileName(const QString& name) {
    if (runActive_) return;
    waveFile_.SetFileName(name.toStdString());
    ui_.WaveFile1->setText("&WAV file: " + QFileInfo(name).fileName());
    ShowInput();
}

std::uint8_t TMain::devState() const {
    return audioDev_.devState();
}

std::uint8_t TMain::devClosed() const {
    return audioDev_.devClosed();
}

std::int32_t TMain::captureSampleRate() const {
    return audioDev_.sampleRate();
}

std::int32_t TMain::captureBufferSize() const {
    return audioDev_.bufferSize();
}

std::uint8_t TMain::mustOpenWaveFile() const {
    return waveFile_.mustOpenWaveFile();
}

const Slicer& TMain::slicer() const {
    return session_.decoder().slicer();
}

const Synchroniser& TMain::synchroniser() const {
    return session_.decoder().synchroniser();
}

void TMain::OpenWaveFile1Click() {
    const QString name = QFileDialog::getOpenFileName(
        this, "Open WAV file", QString(),
        "WAV files (*.wav *.WAV);;Other audio files (*.flac *.ogg *.oga *.aif *.aiff *.caf);;"
        "All files (*)");
    if (name.isEmpty()) return;
    SetWaveFileName(name);
    SetFromFile(true);
}

void TMain::Trace1Click() {
    options_.trace = !options_.trace;
    radio_->SetSwitches(options_);
    ui_.Trace1->setChecked(options_.trace);
}

void TMain::Help1Click() {
    if (!help_) help_ = new HelpWindow(this);
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void TMain::Messages1Click() {
    if (!messagesWindow_) messagesWindow_ = new MessagesWindow(messages_, this);
    messagesWindow_->show();
    messagesWindow_->raise();
    messagesWindow_->activateWindow();
}

// FormShow. The old platform check has no meaning here; the window is shown centred at its
// designed outer size, and the view takes the keyboard focus.
void TMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownBefore_) return;
    shownBefore_ = true;
    if (!placed_) {
        SetOuterSize(*this, kDesignedSize);
        CentreOnScreen(*this);
    }
    ui_.Memo1->setFocus();
    monitoring_->Restore();
    pages_.ReopenPages();
}

// FormResize: the view follows the window's outer size, and keeps its place in the text.
void TMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // In the monitoring layout the view follows its panel.
    if (monitoring_ == nullptr || !monitoring_->on())
        view_.Resize(frameGeometry().size() - kViewMargin);
}

// FormClose: Stop, then the program ends.
void TMain::closeEvent(QCloseEvent* event) {
    stopClick();
    SaveSettings();
    QMainWindow::closeEvent(event);
    emit formClosed();
}
