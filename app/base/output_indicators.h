// The archive's, the broker's and the alert rules' state, kept in view at the right of the status
// bar: whether each works, waits or has failed, with the reason in its tooltip. A state stays until
// the next one replaces it, so a problem seen late is still there to read; every problem and every
// return to work also goes to the message log, with its time, which a click on either indicator
// opens.
#pragma once

#include <QLabel>
#include <QString>
#include <functional>

class MessageLog;
class QStatusBar;

class OutputIndicators {
  public:
    enum class State { kOff, kWorking, kWaiting, kFailed };

    // openLog: what a click on an indicator opens.
    OutputIndicators(QStatusBar& bar, MessageLog& log, std::function<void()> openLog);

    // From any thread: the label changes on the GUI thread. An empty reason keeps none.
    void SetArchive(State state, const QString& reason = {});
    void SetMqtt(State state, const QString& reason = {});
    // A rule's command or webhook that failed; off again when the rules change.
    void SetAlerts(State state, const QString& reason = {});
    // How many pages wait for the broker, shown while MQTT waits.
    void SetMqttQueued(std::size_t queued);
    // GUI thread.
    State mqttState() const;
    State archiveState() const;
    State alertsState() const;

    QLabel* Archive;
    QLabel* Mqtt;
    QLabel* Alerts;

  private:
    static void Show(QLabel& label, MessageLog& log, const QString& name, State state,
                     const QString& reason);

    MessageLog& log_;
};
