#include "sources/quiet_audio_libraries.h"

#include <dlfcn.h>

#include <initializer_list>

#ifdef PELORAND_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace {

#ifdef PELORAND_HAVE_ALSA
void DropAlsaDiagnostic(const char*, int, const char*, int, const char*, ...) {}
#endif

void DropJackMessage(const char*) {}

// PortAudio brings libjack along when it was built with JACK; we do not link it ourselves, so its
// message hooks are looked up where it is loaded, if it is.
void QuietJack() {
    using SetFunction = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
        if (void* symbol = ::dlsym(RTLD_DEFAULT, name))
            reinterpret_cast<SetFunction>(symbol)(&DropJackMessage);
    }
}

}  // namespace

void QuietAudioLibraries() {
    static const bool quietened = [] {
#ifdef PELORAND_HAVE_ALSA
        snd_lib_error_set_handler(&DropAlsaDiagnostic);
#endif
        QuietJack();
        return true;
    }();
    static_cast<void>(quietened);
}
