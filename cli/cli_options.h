// The command line of pelorand-cli, and the input it chooses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/archive_list.h"
#include "cli/cli_session.h"
#include "cli/cli_source.h"
#include "cli/iq_input.h"
#include "cli/mqtt_flags.h"
#include "cli/rtl_tcp_input.h"
#include "cli/rtlsdr_input.h"
#include "cli/web_options.h"
#include "common/capture_format.h"

struct CliOptions {
    // A WAV file, or "-" for raw samples on standard input.
    std::string file = "test.wav";
    std::int32_t rate = capture::kSampleRate;
    std::string format = "u8";
    // Live input from the default recording device instead of FILE.
    bool soundCard = false;
    // --device NAME: this recording device instead of the default (implies the live input).
    std::optional<std::string> device;
    // --list-devices: print the recording devices' names instead of decoding.
    bool listDevices = false;
    // --iq FILE and the radio's settings: decode the channels of an IQ recording.
    std::optional<IqSettings> iq;
    // --rtl-tcp HOST[:PORT] and its settings: decode the channels live from the server.
    std::optional<RtlTcpInputSettings> rtlTcp;
    // --rtlsdr [INDEX|SERIAL] and its settings: decode the channels live from a local dongle.
    std::optional<RtlSdrInputSettings> rtlSdr;
    // --list-channels: print the channels the radio would decode instead of decoding.
    bool listChannels = false;
    CliSettings settings;
    // --mqtt and its options as typed; made into the settings' URL and access once parsed.
    MqttFlags mqtt;
    // --list: print the archive's pages instead of decoding.
    ArchiveListing listing;
    // --serve and its access; --add-web-user.
    WebOptions web;
    // An input was chosen (FILE, a device, a radio): without one, --serve serves the archive alone.
    bool inputGiven = false;
    // --import-aliases CSV, --export-aliases CSV: add to or write out the --aliases book instead
    // of decoding.
    std::optional<std::string> importAliases;
    std::optional<std::string> exportAliases;
    // --station NAME as typed; the settings take it, or the host's name, once parsed.
    std::optional<std::string> station;
    // --collect URL: the pages stations publish to this broker into the archive, instead of
    // decoding.
    std::optional<std::string> collect;
};

struct ParsedCommandLine {
    CliOptions options;
    // Set when the tool is done already: 0 after --help or --version, 2 after wrong usage.
    std::optional<int> exitStatus;
};

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

std::unique_ptr<CliSource> MakeSource(const CliOptions& options);
