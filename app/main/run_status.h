// The status bar's account of the run: the input of the next or the running run (the file's name
// or "Sound card"), whether a run is active, and how many pages the run has received. It is the
// page sinks behind the fan-out: pages counted on the capture thread reach the label as queued
// updates.
#pragma once

#include <QLabel>
#include <QString>
#include <atomic>
#include <optional>

#include "decoder/page_record.h"

class QStatusBar;

class RunStatus final : public PageSink {
  public:
    // Adds its panel, "Panel4", after the designed panels of bar.
    explicit RunStatus(QStatusBar& bar);

    void Accept(const PageRecord& page) override;

    // GUI thread. A new input outside a run drops the last run's page count.
    void SetInput(const QString& input);
    void RunStarted();
    void RunEnded();
    // How far a file run is: the percentage when the recording's length is known, else the time
    // into it. Shown while the run lasts.
    void SetProgress(double seconds, std::optional<double> fraction);
    // A Start that could not begin: why, and what to do, until the next Start or input.
    void StartFailed(const QString& advice);
    // What a radio run lost so far ("lost 0.125 s of IQ in 1 overrun"); shown from the run's
    // start until the next, empty while nothing was lost.
    void SetLost(const QString& lost);

    QString text() const { return label_.text(); }
    int pages() const { return pages_.load(); }

  private:
    void Show();
    void PostShow();

    QLabel& label_;
    QString input_;
    QString progress_;
    QString advice_;
    QString lost_;
    bool running_ = false;
    std::atomic<int> pages_{0};
    std::atomic<bool> showWaiting_{false};
};
