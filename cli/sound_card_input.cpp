// pelorand-cli --sound-card: the capture object over PortAudio until a stop signal.
#include "cli/sound_card_input.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "cli/stop_signals.h"

#if PELORAND_HAVE_PORTAUDIO
#include "sources/portaudio_wavein.h"
#include "sources/taudiodev.h"
#endif

#if PELORAND_HAVE_PORTAUDIO

namespace {
// What a stopped device is given to hand back its buffers and close.
constexpr std::chrono::seconds kStopBound{2};
}  // namespace

std::optional<std::string> SoundCardInput::Run(CliRunContext& run) {
    if (run.signals == nullptr) return "sound card: a live run needs the stop signals";
    // The signals are taken from before the run's start: an open that hangs is stopped by a signal
    // too. Past the bound, what has been decoded is kept (every log line is written through
    // already, stdout is flushed) and the stuck device is left behind.
    StopSignals& stopSignals = *run.signals;
    stopSignals.ArmStall(kStopBound, [&run] {
        std::fflush(stdout);
        run.errors.ReportError("the recording device does not respond; stopped without it");
        std::_Exit(1);
    });
    // The device is closed when this returns; the rest of the stop (the log, the archive, the
    // broker's drain) has no stall bound, only the second signal.
    struct Disarm {
        StopSignals& signals;
        ~Disarm() { signals.DisarmStall(); }
    } disarm{stopSignals};
    PortAudioWaveIn driver;
    TAudioDev audioDev(driver, run.errors, run.sink);
    if (deviceName_) {
        const std::vector<wavein::DeviceInfo> devices = driver.InputDevices();
        const auto named = std::find_if(
            devices.begin(), devices.end(),
            [this](const wavein::DeviceInfo& device) { return device.name == *deviceName_; });
        if (named == devices.end()) {
            return "sound card: there is no recording device named \"" + *deviceName_ +
                   "\" (pelorand-cli --list-devices lists them)";
        }
        audioDev.SetDevice(named->id);
    }

    // The failures themselves have gone to stderr through the error reporter already.
    std::optional<std::string> failure;
    audioDev.devOpen(TAudioDev::kInput);
    if (audioDev.devClosed() != 0) {
        failure = "sound card: the recording device cannot be opened";
    } else {
        audioDev.waveInBegin();
        if (audioDev.devState() != TAudioDev::kRecording) {
            failure = "sound card: recording cannot be started";
        } else {
            stopSignals.stop().Wait();
        }
        audioDev.devClose();
        if (audioDev.devClosed() == 0) {
            // The close failed: the layer may still hold the buffers, so nothing more is torn
            // down. The log has every line already; it writes each one through.
            run.errors.ReportError(
                failure.value_or("sound card: the recording device did not close"));
            std::quick_exit(1);
        }
    }
    return failure;
}

std::vector<std::string> RecordingDeviceNames() {
    PortAudioWaveIn driver;
    std::vector<std::string> names;
    for (const wavein::DeviceInfo& device : driver.InputDevices()) names.push_back(device.name);
    return names;
}

#else

std::optional<std::string> SoundCardInput::Run(CliRunContext&) {
    return "sound card: this pelorand-cli was built without sound-card capture";
}

std::vector<std::string> RecordingDeviceNames() {
    return {};
}

#endif
