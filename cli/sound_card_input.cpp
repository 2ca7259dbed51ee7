// pelorand-cli --sound-card: the capture object over PortAudio until a stop signal.
#include "cli/sound_card_input.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>

#if PELORAND_HAVE_PORTAUDIO
#include "sources/portaudio_wavein.h"
#include "sources/taudiodev.h"
#endif

namespace {

// SIGINT and SIGTERM stay blocked in every thread and are taken by sigwait on this one, so no
// handler runs at all. Blocked before the layer starts its threads, which inherit the mask.
// They stay blocked after the run too: a second Ctrl-C does not cut the close of the log short.
sigset_t BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

void WaitForStopSignal(const sigset_t& signals) {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
}

}  // namespace

#if PELORAND_HAVE_PORTAUDIO

std::optional<std::string> SoundCardInput::Run(CliRunContext& run) {
    const sigset_t stopSignals = BlockStopSignals();
    PortAudioWaveIn driver;
    TAudioDev audioDev(driver, run.errors, run.sink);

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
            WaitForStopSignal(stopSignals);
        }
        audioDev.devClose();
        if (audioDev.devClosed() == 0) {
            // The close failed: the layer may still hold the buffers, so nothing more is torn
            // down. The log has every line already; it writes each one through.
            run.errors.ReportError(failure.value_or("sound card: the recording device did not close"));
            std::quick_exit(1);
        }
    }
    return failure;
}

#else

std::optional<std::string> SoundCardInput::Run(CliRunContext&) {
    return "sound card: this pelorand-cli was built without sound-card capture";
}

#endif
