// A file run of pelorand-cli: the window's file readers (WAV, or libsndfile for other audio
// files), straight into the decoder.
#include "cli/wave_file_input.h"

#include "sources/audio_file.h"
#include "sources/read_wave_file.h"

namespace {

// Thrown between two blocks once a stop is asked for; the readers close the file on the way out.
struct StopBetweenBlocks {};

// The decoder as the readers see it: the next block is not handed over once a stop is asked for.
class StoppableSink final : public SampleSink {
  public:
    StoppableSink(SampleSink& sink, const RunStop* stop) : sink_(sink), stop_(stop) {}
    void SetSampleRate(std::int32_t samplesPerSecond) override {
        sink_.SetSampleRate(samplesPerSecond);
    }
    void ProcessBuffer(SampleBuffer buffer) override {
        if (stop_ != nullptr && stop_->asked()) throw StopBetweenBlocks{};
        sink_.ProcessBuffer(buffer);
    }
    bool decodesWholeInput() const override { return sink_.decodesWholeInput(); }
    bool readsFullSamples() const override { return sink_.readsFullSamples(); }
    void EndOfInput() override { sink_.EndOfInput(); }

  private:
    SampleSink& sink_;
    const RunStop* stop_;
};

}  // namespace

std::optional<std::string> WaveFileInput::Run(CliRunContext& run) {
    StoppableSink sink(run.sink, run.runStop);
    WaveFileSource source(sink, run.stop, fileName_);
    try {
        return ReadAudioFile(source, sink, run.stop);
    } catch (const StopBetweenBlocks&) {
        // A stopped file ends as its end would: the decoder's open page is handled.
        run.sink.EndOfInput();
        return std::nullopt;
    }
}
