#include "app/base/output_indicators.h"

#include <QMetaObject>
#include <QStatusBar>
#include <QThread>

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

QLabel* Indicator(QStatusBar& bar, const char* name) {
    auto* label = new QLabel(&bar);
    label->setObjectName(name);
    label->setProperty(kStateProperty, static_cast<int>(OutputIndicators::State::kOff));
    label->hide();
    bar.addPermanentWidget(label);
    return label;
}

}  // namespace

OutputIndicators::OutputIndicators(QStatusBar& bar)
    : Archive(Indicator(bar, "ArchiveIndicator")), Mqtt(Indicator(bar, "MqttIndicator")) {}

void OutputIndicators::SetArchive(State state, const QString& reason) {
    QLabel* label = Archive;
    OnGuiThread(*label, [label, state, reason] { Show(*label, "Archive", state, reason); });
}

void OutputIndicators::SetMqtt(State state, const QString& reason) {
    QLabel* label = Mqtt;
    OnGuiThread(*label, [label, state, reason] { Show(*label, "MQTT", state, reason); });
}

void OutputIndicators::SetMqttQueued(std::size_t queued) {
    QLabel* label = Mqtt;
    OnGuiThread(*label, [label, queued] {
        if (label->property(kStateProperty).toInt() != static_cast<int>(State::kWaiting)) return;
        label->setText(QString("MQTT: waiting, %1 queued").arg(queued));
    });
}

OutputIndicators::State OutputIndicators::mqttState() const {
    return static_cast<State>(Mqtt->property(kStateProperty).toInt());
}

void OutputIndicators::Show(QLabel& label, const QString& name, State state,
                            const QString& reason) {
    label.setProperty(kStateProperty, static_cast<int>(state));
    label.setText(name + ": " + Word(state));
    label.setToolTip(reason);
    label.setVisible(state != State::kOff);
}
