// The inputs of the command-line tool. A run goes as in the window: the session creates the log
// and resets the chain, the source feeds the chain until its input ends, the session stops.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/run_stop.h"
#include "cli/stop_signals.h"
#include "common/decoder_options.h"
#include "common/error_reporter.h"
#include "common/format_timestamp.h"
#include "common/message_view.h"
#include "common/sample_sink.h"
#include "decoder/page_record.h"

struct CliRunContext {
    // The decoder: each source gives it its rate and its blocks.
    SampleSink& sink;
    // For failures that do not end the run (the capture layer's); they go to stderr.
    ErrorReporter& errors;
    // The tool's Start/Stop command: ends the run and closes the log. A source may give it itself,
    // as the WAV file source does at the end of the file; a second call does nothing.
    std::function<void()> stop;
    // Asked for by a signal or by standard output that cannot be written: a recording ends as at
    // the end of its input, between two blocks. Null when nothing can ask (a source run alone).
    const RunStop* runStop = nullptr;
    // The signal thread of the run, for a source that must bound its own stop (the sound card).
    StopSignals* signals = nullptr;
    // For a source that decodes with decoders of its own (the radio, one per channel): the run's
    // page path, view, options and clock, and the log's creation with the first samples.
    PageSink* pages = nullptr;
    MessageView* view = nullptr;
    const DecoderOptions* options = nullptr;
    const Timestamper* clock = nullptr;
    std::function<void()> firstSamples = nullptr;
};

class CliSource {
  public:
    virtual ~CliSource() = default;
    // Feeds the chain until the input ends. Returns the reason when the input cannot be read.
    virtual std::optional<std::string> Run(CliRunContext& run) = 0;
    // The page's source in the archive and JSON: the file's path; the live input has no file.
    virtual std::string Origin() const { return "default recording device"; }
    // A recording (file or piped samples) has positions in it; the live input has none.
    virtual bool IsRecording() const { return false; }
};
