#include "app/base/output_indicators.h"

#include <QEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QStatusBar>
#include <QThread>

#include "app/base/message_log.h"

namespace {

const char* const kStateProperty = "outputState";

QString Word(OutputIndicators::State state) {
    switch (state) {
        case OutputIndicators::State::kWorking:
            return "on";
        case OutputIndicators::State::kWaiting:
            return "waiting";
        case OutputIndicators::State::kFailed:
            return "failed";
        case OutputIndicators::State::kOff:
            break;
    }
    return "off";
}

// Runs `change` on the label's thread: reports come from the archive's writer and the
// publisher's thread too.
template <typename Change>
void OnGuiThread(QLabel& label, Change change) {
    if (QThread::currentThread() == label.thread()) {
        change();
        return;
    }
    QMetaObject::invokeMethod(&label, change, Qt::QueuedConnection);
}

// A click on an indicator: a label has no signal of its own for it.
class Clicks final : public QObject {
  public:
    Clicks(QObject& parent, std::function<void()> clicked)
        : QObject(&parent), clicked_(std::move(clicked)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            clicked_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> clicked_;
};

QLabel* Indicator(QStatusBar& bar, const char* name, Clicks& clicks) {
    auto* label = new QLabel(&bar);
    label->setObjectName(name);
    label->setProperty(kStateProperty, static_cast<int>(OutputIndicators::State::kOff));
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(&clicks);
    label->hide();
    bar.addPermanentWidget(label);
    return label;
}

bool Trouble(OutputIndicators::State state) {
    return state == OutputIndicators::State::kWaiting || state == OutputIndicators::State::kFailed;
}

}  // namespace

OutputIndicators::OutputIndicators(QStatusBar& bar, MessageLog& log, std::function<void()> openLog)
    : log_(log) {
    auto* clicks = new Clicks(bar, std::move(openLog));
    Archive = Indicator(bar, "ArchiveIndicator", *clicks);
    Mqtt = Indicator(bar, "MqttIndicator", *clicks);
    Alerts = Indicator(bar, "AlertsIndicator", *clicks);
}

void OutputIndicators::SetArchive(State state, const QString& reason) {
    QLabel* label = Archive;
    MessageLog* log = &log_;
    OnGuiThread(*label,
                [label, log, state, reason] { Show(*label, *log, "Archive", state, reason); });
}

void OutputIndicators::SetMqtt(State state, const QString& reason) {
    QLabel* label = Mqtt;
    MessageLog* log = &log_;
    OnGuiThread(*label, [label, log, state, reason] { Show(*label, *log, "MQTT", state, reason); });
}

void OutputIndicators::SetAlerts(State state, const QString& reason) {
    QLabel* label = Alerts;
    MessageLog* log = &log_;
    OnGuiThread(*label,
                [label, log, state, reason] { Show(*label, *log, "Alerts", state, reason); });
}

void OutputIndicators::SetMqttQueued(std::size_t queued) {
    QLabel* label = Mqtt;
    OnGuiThread(*label, [label, queued] {
        if (label->property(kStateProperty).toInt() != static_cast<int>(State::kWaiting)) return;
        label->setText(QString("MQTT: waiting, %1 queued").arg(queued));
    });
}

OutputIndicators::State OutputIndicators::archiveState() const {
    return static_cast<State>(Archive->property(kStateProperty).toInt());
}

OutputIndicators::State OutputIndicators::alertsState() const {
    return static_cast<State>(Alerts->property(kStateProperty).toInt());
}

OutputIndicators::State OutputIndicators::mqttState() const {
    return static_cast<State>(Mqtt->property(kStateProperty).toInt());
}

void OutputIndicators::Show(QLabel& label, MessageLog& log, const QString& name, State state,
                            const QString& reason) {
    const auto was = static_cast<State>(label.property(kStateProperty).toInt());
    if (!reason.isEmpty() && state != State::kOff) {
        log.Add(name + " " + Word(state) + ": " + reason);
    } else if (state == State::kWorking && Trouble(was)) {
        log.Add(name + " on again.");
    }
    label.setProperty(kStateProperty, static_cast<int>(state));
    label.setText(name + ": " + Word(state));
    label.setToolTip(reason);
    label.setVisible(state != State::kOff);
}
