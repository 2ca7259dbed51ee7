// The main window: the Start/Stop button, the running lamp, the option boxes, the level bar,
// Memo1 and the menus. It owns the run session (decoder, page path, log, archive, MQTT), the
// capture device object and the WAV file source; Start and Stop run on the GUI thread, a sound-card
// run decodes on the capture thread, a file run on the run session's worker thread.
#pragma once

#include <QMainWindow>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

#include "app/alerts/window_alerts.h"
#include "app/base/memo_view.h"
#include "app/base/message_log.h"
#include "app/base/window_reports.h"
#include "app/main/error_box.h"
#include "app/main/file_progress.h"
#include "app/main/level_bar.h"
#include "app/main/main_layout.h"
#include "app/main/run_status.h"
#include "app/pages/window_pages.h"
#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "session/run_session.h"
#include "session/run_worker.h"
#include "sources/read_wave_file.h"
#include "sources/taudiodev.h"
#include "sources/wavein.h"

class DeviceMenu;
class ExtraControls;
class HelpWindow;
class MessagesWindow;
class MonitoringLayout;
class Tdebugpanel;
class WindowRadio;

class TMain final : public QMainWindow {
    Q_OBJECT

  public:
    static constexpr QSize kDesignedSize{468, 364};
    // The view is the window's outer size less this.
    static constexpr QSize kViewMargin{18, 130};
    // How long closing the window waits for the broker to acknowledge pages still in flight.
    static constexpr std::chrono::seconds kMqttPatience{2};

    // FormCreate: the debug panel must exist already; the driver records for sound-card runs.
    TMain(Tdebugpanel& debugpanel, wavein::WaveIn& driver, Timestamper clock = Timestamper());
    ~TMain() override;

    // Start/Stop, by the button's caption.
    void onOffClick();
    void startClick();
    void stopClick();
    void Trace1Click();
    void Help1Click();
    // View > Messages, and a click on an indicator.
    void Messages1Click();

    // The input of the next run: the WAV file when true, the sound card when false (unless the
    // radio is chosen: radio().chosen()).
    bool fromFile() const { return fromFile_; }
    void SetFromFile(bool fromFile);
    // The file that the next file run reads.
    QString waveFileName() const;
    void SetWaveFileName(const QString& name);
    bool runActive() const { return runActive_; }
    // Input > Device: the recording device of sound-card runs.
    DeviceMenu& devices() { return *devices_; }
    // The status bar's panel of the input, the run and its pages.
    const RunStatus& status() const { return status_; }
    const DecoderOptions& options() const { return options_; }
    WindowPages& pages() { return pages_; }
    WindowAlerts& alerts() { return *alerts_; }
    const MessageLog& messages() const { return messages_; }
    MessagesWindow* messagesWindow() const { return messagesWindow_; }
    MonitoringLayout& monitoring() { return *monitoring_; }
    // Input > Radio…, its settings, run and spectrum strip.
    WindowRadio& radio() { return *radio_; }
    QAction* Messages1 = nullptr;

    // What the window lets others read of its run's parts, and nothing to change them: the
    // capture device's state (kRecording, kStopping or kIdle), whether it is closed, its format;
    // whether the next file run opens its file afresh; the classic chain's slicer and
    // synchroniser, as the debug panel shows them.
    std::uint8_t devState() const;
    std::uint8_t devClosed() const;
    std::int32_t captureSampleRate() const;
    std::int32_t captureBufferSize() const;
    std::uint8_t mustOpenWaveFile() const;
    const Slicer& slicer() const;
    const Synchroniser& synchroniser() const;

  signals:
    // A run was ended by Stop.
    void runEnded();
    // The window was closed by the user, after Stop: the program ends.
    void formClosed();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void ConnectControls();
    void SetRunActive(bool active);
    void ShowInput();
    // The session's settings for the next Start, from the window's output settings.
    void ConfigureSession();
    // The archive's and the broker's indicators as a Start opens them.
    void ShowOutputsStarting();
    // Once a second: the pages waiting for the broker, and its return.
    void FollowBroker();
    // Once a second: an archive that waited for another program's lock writes again.
    void FollowArchive();
    void StartInput();
    // Points the capture object at the chosen device; false (and says so) when it is not present.
    bool ChooseDevice();
    void ReadWaveFile();
    // A radio run of the prepared settings on the run thread; refusal: why it could not be
    // prepared.
    void StartRadio(const std::optional<std::string>& refusal);
    // A Start whose input could not begin: the window is idle again.
    void StartFailed(const QString& advice);
    // GUI thread, once the worker has told how the file run `run` ended.
    void FileRunDone(std::uint64_t run, const RunWorker::Outcome& outcome);
    // Ends a file run still reading and waits for its thread.
    void StopFileRun();
    void OpenWaveFile1Click();
    // The user's settings of the last session, read at creation and written at Start and Close.
    void LoadSettings();
    void SaveSettings();

    MainLayout ui_;
    Tdebugpanel& debugpanel_;
    ErrorBox errors_;
    MemoView view_;
    LevelBar meter_;
    // Before the session, whose pages it counts.
    RunStatus status_;
    DecoderOptions options_;
    // The pages table and the output settings, before the session that feeds the table.
    WindowPages pages_;
    // What the indicators told, for View > Messages; before them.
    MessageLog messages_;
    // The archive's and the broker's state in the status bar, told by the reports.
    OutputIndicators indicators_;
    WindowReports reports_;
    // The decoder and its page path: the status panel, the pages table, the archive, MQTT, the
    // view and the log.
    RunSession session_;
    // The alert rules of the session's alert stage, and View > Alert rules.
    std::unique_ptr<WindowAlerts> alerts_;
    // The device's reports, plain and once per cause.
    TAudioDev audioDev_;
    // Between the file readers and the decoder.
    FileProgress fileProgress_;
    // The file run's thread, in front of the progress.
    RunWorker fileRun_{fileProgress_};
    // Set on the worker when the reader has read the whole file.
    std::atomic<bool> fileEnded_{false};
    WaveFileSource waveFile_;
    // Counts the Starts: what a file run posts to the GUI thread names its run, and a run ended
    // meanwhile (by Stop or a close) ignores it.
    std::uint64_t runNumber_ = 0;
    bool fromFile_ = false;
    bool runActive_ = false;
    bool shownBefore_ = false;
    // The window's place came from the settings: the first show keeps it.
    bool placed_ = false;
    HelpWindow* help_ = nullptr;
    MessagesWindow* messagesWindow_ = nullptr;
    // View > Monitoring layout and Dark palette (a Qt child of the window).
    MonitoringLayout* monitoring_ = nullptr;
    // The Decoder menu, View > Debug panel and the wave view (a Qt child of the window).
    ExtraControls* extras_ = nullptr;
    DeviceMenu* devices_ = nullptr;
    WindowRadio* radio_ = nullptr;
};
