// libsndfile, loaded the first time a file that is not RIFF/WAVE asks for it. A WAV file, raw
// input and the sound card never load it, nor the eight codec libraries it brings, which would
// cost every start of pelorand-cli a few milliseconds.
#pragma once

#include <sndfile.h>

struct SndfileLibrary {
    decltype(&sf_open) open;
    decltype(&sf_close) close;
    decltype(&sf_error) error;
    decltype(&sf_strerror) strerror;
    decltype(&sf_readf_float) readFloat;
    decltype(&sf_readf_int) readInt;
    decltype(&sf_seek) seek;
};

// The library's functions, loaded once; nullptr when it is not installed.
const SndfileLibrary* LoadSndfile();
