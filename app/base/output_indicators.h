// The archive's and the broker's state, kept in view at the right of the status bar: whether each
// works, waits or has failed, with the reason in its tooltip. A state stays until the next one
// replaces it, so a problem seen late is still there to read.
#pragma once

#include <QLabel>
#include <QString>

class QStatusBar;

class OutputIndicators {
  public:
    enum class State { kOff, kWorking, kWaiting, kFailed };

    explicit OutputIndicators(QStatusBar& bar);

    // From any thread: the label changes on the GUI thread. An empty reason keeps none.
    void SetArchive(State state, const QString& reason = {});
    void SetMqtt(State state, const QString& reason = {});
    // How many pages wait for the broker, shown while MQTT waits.
    void SetMqttQueued(std::size_t queued);
    // GUI thread.
    State mqttState() const;

    QLabel* Archive;
    QLabel* Mqtt;

  private:
    static void Show(QLabel& label, const QString& name, State state, const QString& reason);
};
