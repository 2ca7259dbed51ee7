#include "app/radio/window_radio.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QTimer>

#include "app/base/user_settings.h"
#include "app/radio/band_strip.h"
#include "app/radio/radio_dialog.h"

namespace {

constexpr auto kChosen = "radio/chosen";
// Beside the level bar's frame, as high as it.
constexpr int kStripLeft = 357;
constexpr int kStripTop = 5;
constexpr int kStripHeight = 52;
constexpr int kStripMargin = 4;

}  // namespace

WindowRadio::WindowRadio(QMenu& inputMenu, QAction* after, QActionGroup& inputs, QWidget& client)
    : QObject(&client),
      client_(client),
      strip_(new SpectrumStrip(&client,
                               [this](std::int64_t hz) { return settings_.ChannelName(hz); })),
      timer_(new QTimer(this)) {
    Radio1 = new QAction("&Radio\u2026", &inputMenu);
    Radio1->setObjectName("Radio1");
    Radio1->setCheckable(true);
    inputs.addAction(Radio1);
    QList<QAction*> actions = inputMenu.actions();
    const qsizetype at = actions.indexOf(after);
    inputMenu.insertAction(at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr, Radio1);
    // The check stays where it was until the dialog's OK chooses the radio.
    connect(Radio1, &QAction::triggered, this, [this] {
        Radio1->setChecked(chosen_);
        if (!chosen_) emit inputChanged();
        OpenDialog();
    });
    strip_->hide();
    client.installEventFilter(this);
    Place();
    connect(timer_, &QTimer::timeout, this, &WindowRadio::Follow);
}

WindowRadio::~WindowRadio() = default;

void WindowRadio::Apply(const RadioSettings& settings) {
    settings_ = settings;
    settings_.Save();
    SetChosen(true);
}

void WindowRadio::SetChosen(bool chosen) {
    chosen_ = chosen;
    if (chosen) Radio1->setChecked(true);
    strip_->setVisible(chosen);
    emit inputChanged();
}

void WindowRadio::OpenDialog() {
    if (dialog_ != nullptr) {
        dialog_->raise();
        return;
    }
    dialog_ = new RadioDialog(settings_, client_.window());
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &QDialog::accepted, this, [this] { Apply(dialog_->settings()); });
    connect(dialog_, &QObject::destroyed, this, [this] { dialog_ = nullptr; });
    dialog_->open();
}

void WindowRadio::SetEnabled(bool enabled) {
    Radio1->setEnabled(enabled);
}

std::optional<std::string> WindowRadio::Prepare() {
    run_.reset();
    auto settings = settings_.RunSettings();
    if (auto* refusal = std::get_if<std::string>(&settings)) return *refusal;
    run_ = std::make_unique<live::RadioRun>(std::get<live::RadioRunSettings>(std::move(settings)));
    if (auto failure = run_->Prepare()) {
        run_.reset();
        return failure;
    }
    return std::nullopt;
}

const DecoderOptions& WindowRadio::ChannelOptions(const DecoderOptions& window) {
    const bool classic = !window.correct && !window.robust && window.baud == 512;
    options_.correct = classic || window.correct;
    options_.robust = classic || window.robust;
    options_.baud = classic ? DecoderOptions::kBaudAuto : window.baud.load();
    options_.protocol = window.protocol.load();
    SetSwitches(window);
    return options_;
}

void WindowRadio::SetSwitches(const DecoderOptions& window) {
    options_.trace = window.trace.load();
    options_.numeric = window.numeric.load();
    options_.alphanumeric = window.alphanumeric.load();
}

void WindowRadio::RunStarted() {
    lost_.clear();
    snapshot_.Reset();
    strip_->Clear();
    timer_->start(kShowEveryMs);
}

void WindowRadio::RunEnded() {
    timer_->stop();
    Follow();
}

void WindowRadio::AskStop() {
    if (run_) run_->AskStop();
}

void WindowRadio::Follow() {
    strip_->Show(snapshot_.Latest());
    const QString lost = LostText();
    if (lost == lost_) return;
    lost_ = lost;
    emit lostChanged(lost_);
}

QString WindowRadio::LostText() const {
    if (!run_) return QString();
    const live::RadioLosses losses = run_->losses();
    QStringList parts;
    if (losses.lostSamples > 0) {
        parts << QString("lost %1 s of IQ in %2 %3")
                     .arg(static_cast<double>(losses.lostSamples) / run_->sampleRate(), 0, 'f', 3)
                     .arg(losses.overruns)
                     .arg(losses.overruns == 1 ? "overrun" : "overruns");
    }
    if (losses.drops > 0)
        parts << QString("%1 %2").arg(losses.drops).arg(losses.drops == 1 ? "drop" : "drops");
    return parts.join(", ");
}

void WindowRadio::Place() {
    strip_->setGeometry(kStripLeft, kStripTop,
                        std::max(kStripMargin, client_.width() - kStripLeft - kStripMargin),
                        kStripHeight);
}

bool WindowRadio::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &client_ && event->type() == QEvent::Resize) Place();
    return QObject::eventFilter(watched, event);
}

void WindowRadio::LoadSettings() {
    settings_ = RadioSettings::Load();
    SetChosen(PelorandSettings().value(kChosen, false).toBool());
}

void WindowRadio::SaveSettings() const {
    settings_.Save();
    PelorandSettings().setValue(kChosen, chosen_);
}
