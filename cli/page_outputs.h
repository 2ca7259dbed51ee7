// pelorand-cli's pages beyond stdout's lines and the log: --json, --archive and --mqtt all hang
// off one fan-out behind the decoder. A sink that cannot be used says so in one line on
// stderr and the run goes on without it.
#pragma once

#include <iostream>
#include <optional>
#include <string>

#include "cli/cli_source.h"
#include "common/error_reporter.h"
#include "decoder/decoder.h"
#include "outputs/json_lines.h"
#include "outputs/mqtt_publisher.h"
#include "outputs/page_archive.h"
#include "outputs/page_fan_out.h"
#include "outputs/sample_counter.h"

struct OutputSettings {
    bool json = false;
    std::optional<std::string> archivePath;
    std::optional<std::string> mqttUrl;  // checked by the command line already
};

class PageOutputs {
  public:
    PageOutputs(Decoder& decoder, ErrorReporter& errors, const OutputSettings& settings);
    PageOutputs(const PageOutputs&) = delete;
    PageOutputs& operator=(const PageOutputs&) = delete;

    // Opens what the run writes to; returns the sink the source feeds (the decoder, through the
    // counter of the recording's position).
    SampleSink& StartRun(const CliSource& source);
    // The sink StartRun returns, for the stages set up before a run.
    SampleSink& sink() { return counter_; }
    // Commits and closes; says what could not be delivered. Waits for the broker's
    // acknowledgements at most this long (not at all while it cannot be reached).
    void StopRun();
    static constexpr std::chrono::seconds kMqttPatience{10};

  private:
    ErrorReporter& errors_;
    OutputSettings settings_;
    SampleCounter counter_;
    PageFanOut fanOut_;
    JsonLines json_{std::cout};
    PageArchive archive_;
    MqttPublisher mqtt_;
};
