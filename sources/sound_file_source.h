// Audio files that are not RIFF/WAVE (FLAC, Ogg Vorbis, AIFF, ...), read through libsndfile into
// the same sink as the WAV reader, with the same conversion (first channel, top 8 bits) and the
// same blocks, so that a FLAC file decodes exactly as its WAV conversion does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/capture_format.h"
#include "common/sample_sink.h"
#include "sources/sample_format.h"

class SoundFileSource {
  public:
    static constexpr std::int32_t kBlockSize = capture::kBufferSize;

    // onEndOfFile: as for the WAV reader, called once the whole file has been handed over.
    // `path`, when given, is where the file is read (a copy of piped input); fileName is what the
    // messages call it.
    SoundFileSource(SampleSink& sink, std::function<void()> onEndOfFile, std::string fileName,
                    std::string path = {});

    // True when the file is for this source: it is not RIFF/WAVE and libsndfile takes it as one of
    // its formats, whole or broken. Anything else (missing, short, unknown) stays with the WAV
    // reader, whose reasons the user knows.
    static bool Handles(const std::string& fileName);

    // The whole file, block by block, while more than kBlockSize + 10 frames remain, as the WAV
    // reader does. Returns "<file>: <reason>" when it cannot be opened. Frames that cannot be
    // decoded are skipped (silence takes their place) and the reading goes on after them; a file
    // cut short ends where it ends. Either is said in the reason returned after the run has ended
    // as usual.
    std::optional<std::string> ReadSoundFile();

    const std::string& fileName() const { return fileName_; }
    SampleFormat format() const { return format_; }

  private:
    SampleSink& sink_;
    std::function<void()> onEndOfFile_;
    std::string fileName_;
    std::string path_;
    SampleFormat format_;
};
