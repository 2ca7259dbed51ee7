// pelorand-cli's command line, parsed with CLI11, and the source it chooses.
#include "cli/cli_options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "cli/archive_list.h"
#include "cli/collect_run.h"
#include "cli/console.h"
#include "cli/decoder_flags.h"
#include "cli/mqtt_flags.h"
#include "cli/raw_input.h"
#include "cli/rtl_tcp_input.h"
#include "cli/rtlsdr_input.h"
#include "cli/sound_card_input.h"
#include "cli/wave_file_input.h"
#include "common/capture_format.h"
#include "common/national_charset.h"
#include "pelorand_version.h"
#include "radio/frequency_text.h"
#include "radio/iq_file.h"
#include "radio/rtl_tcp_client.h"

namespace {

constexpr int kUsageStatus = 2;
constexpr const char* kStdin = "-";

void AddArchiveOptions(CLI::App& app, CliOptions& options, CLI::Option* file) {
    auto* archive =
        app.add_option("--archive", options.settings.archivePath,
                       "also append every page to this SQLite archive (created when missing)")
            ->option_text("PATH");
    auto* list = app.add_flag("--list", options.listing.list,
                              "print the archive's pages, oldest first, instead of decoding")
                     ->needs(archive)
                     ->excludes(file)
                     ->excludes("--sound-card")
                     ->excludes("--device")
                     ->option_text(" ");
    app.add_option("--ric", options.listing.ric, "with --list: only pages to this RIC")
        ->needs(list)
        ->option_text("N");
    app.add_option("--match", options.listing.match,
                   "with --list: only pages whose text matches this regular expression")
        ->needs(list)
        ->check([](const std::string& pattern) {
            std::string problem;
            if (MatchPattern(pattern, problem)) return std::string();
            return problem;
        })
        ->option_text("REGEX");
    app.add_option("--since", options.listing.since,
                   "with --list: only pages received since this UTC date or time (2026-12-15, "
                   "2026-12-15T21:30:05Z) or this long ago (90s, 30m, 12h, 7d)")
        ->needs(list)
        ->check([](const std::string& text) {
            return ParseSince(text, std::chrono::system_clock::now())
                       ? std::string()
                       : "not a date, time or age: " + text;
        })
        ->option_text("TIME");
    app.add_option_function<std::string>(
           "--frequency",
           [&options](const std::string& text) {
               options.listing.frequencyHz =
                   std::llround(radio::ParseFrequency(text).value_or(0.0));
           },
           "with --list: only pages heard on this radio channel (466.075M, 466075000)")
        ->needs(list)
        ->check([](const std::string& text) {
            const auto hz = radio::ParseFrequency(text);
            return hz && *hz >= 1.0 ? std::string() : "not a frequency: " + text;
        })
        ->option_text("HZ");
    AddMqttFlags(app, options.mqtt, list);
    app.add_option("--rules", options.settings.rulesPath,
                   "alert rules from this JSON file: matched pages are marked in the JSON "
                   "records and run the rules' commands and webhooks")
        ->excludes(list)
        ->option_text("FILE");
    AddWebOptions(app, options.web, archive, list);
    AddStationOptions(app, options, archive, list);
}

void AddTextOptions(CLI::App& app, CliOptions& options, CLI::Option* file) {
    app.add_option("--charset", options.settings.charset,
                   "read text pages in this national variant of the 7-bit code (" + CharsetCodes() +
                       "); the log keeps the text as received")
        ->check([](const std::string& code) {
            return FindCharset(code) != nullptr
                       ? std::string()
                       : "\"" + code + "\" is not a charset; the charsets are " + CharsetCodes();
        })
        ->option_text("CODE");
    auto* aliases = app.add_option("--aliases", options.settings.aliasesPath,
                                   "name each page's RIC, and choose its charset, from this alias "
                                   "CSV file (ric,alias,colour,charset,announce)")
                        ->option_text("FILE");
    auto* import = app.add_option("--import-aliases", options.importAliases,
                                  "add the aliases of this CSV file (PagerMon's capcode export "
                                  "too) to the --aliases file, created when missing, and exit")
                       ->needs(aliases)
                       ->excludes(file)
                       ->option_text("CSV");
    app.add_option("--export-aliases", options.exportAliases,
                   "write the --aliases file to this CSV file (- for standard output) and exit")
        ->needs(aliases)
        ->excludes(file)
        ->excludes(import)
        ->option_text("CSV");
}

// The radio's command line as typed; turned into IqSettings once parsed.
struct RadioText {
    std::string iq;
    std::string rtlTcp;
    // --rtlsdr given (its value may be empty: the first dongle).
    bool rtlSdr = false;
    std::string rtlSdrDevice;
    std::string gain;
    std::optional<std::int32_t> ppm;
    std::string format;
    std::string sampleRate;
    std::string center;
    std::vector<std::string> channels;
    std::string all;
    std::string raster;
};

std::string FrequencyCheck(const std::string& text) {
    return radio::ParseFrequency(text) ? std::string()
                                       : "not a frequency (Hz, or with k, M or G): " + text;
}

void AddRadioOptions(CLI::App& app, RadioText& radio, bool& listChannels, CLI::Option* file) {
    auto* iq = app.add_option("--iq", radio.iq,
                              "decode the pager channels of this IQ recording (raw IQ, or a "
                              "two-channel WAV file); - reads raw IQ from standard input")
                   ->excludes(file)
                   ->excludes("--sound-card")
                   ->excludes("--device")
                   ->option_text("FILE");
    app.add_option("--iq-format", radio.format,
                   "the IQ file's samples (default cu8, what rtl_sdr writes; wav for a .wav file)")
        ->needs(iq)
        ->check(CLI::IsMember({"cu8", "cs8", "cs16", "cf32", "wav"}))
        ->option_text("cu8|cs8|cs16|cf32");
    auto* rtl = app.add_option("--rtl-tcp", radio.rtlTcp,
                               "decode the pager channels live from this rtl_tcp server (default "
                               "port 1234) until Ctrl-C")
                    ->excludes(file)
                    ->excludes(iq)
                    ->excludes("--sound-card")
                    ->excludes("--device")
                    ->option_text("HOST[:PORT]");
    app.add_option("--rtlsdr", radio.rtlSdrDevice,
                   "decode the pager channels live from a local RTL-SDR dongle (the first, or the "
                   "one of this index or serial number) until Ctrl-C")
        ->expected(0, 1)
        ->excludes(file)
        ->excludes(iq)
        ->excludes(rtl)
        ->excludes("--sound-card")
        ->excludes("--device")
        ->option_text("[INDEX|SERIAL]");
    app.add_option("--gain", radio.gain,
                   "with --rtl-tcp or --rtlsdr: the tuner's gain in dB, or auto (default)")
        ->check([](const std::string& text) {
            return text == "auto" || radio::ParseFrequency(text) ? std::string()
                                                                 : "not a gain in dB: " + text;
        })
        ->option_text("DB|auto");
    app.add_option(
           "--ppm", radio.ppm,
           "the dongle's frequency error in parts per million: sent to rtl_tcp or the dongle "
           "to correct; an IQ file's channels are looked for where the error put them")
        ->check(CLI::Range(-1000, 1000))
        ->option_text("N");
    app.add_option("--sample-rate", radio.sampleRate,
                   "IQ samples per second (2.4M); a WAV file's header gives its own")
        ->check(FrequencyCheck)
        ->option_text("SPS");
    app.add_option("--center", radio.center, "the frequency the IQ is centred on (466.05M)")
        ->check(FrequencyCheck)
        ->option_text("HZ");
    auto* channel =
        app.add_option("--channel", radio.channels,
                       "decode this channel (repeatable; any frequency in the passband)")
            ->check(FrequencyCheck)
            ->option_text("HZ");
    auto* all = app.add_option("--channels", radio.all,
                               "all: every channel of the raster inside the passband")
                    ->excludes(channel)
                    ->check(CLI::IsMember({"all"}))
                    ->option_text("all");
    app.add_option("--raster", radio.raster, "the channel raster of --channels all (default 25k)")
        ->needs(all)
        ->check(FrequencyCheck)
        ->option_text("12.5k|25k");
    app.add_flag("--list-channels", listChannels,
                 "print the channels that would be decoded and exit")
        ->option_text(" ");
}

// What the radio's options need beyond what CLI11 checks: an input, and its centre and rate.
void CheckRadioOptions(const CLI::App& app, const RadioText& radio) {
    const bool live = !radio.rtlTcp.empty() || radio.rtlSdr;
    const bool input = !radio.iq.empty() || live;
    for (const char* name :
         {"--sample-rate", "--center", "--channel", "--channels", "--list-channels", "--ppm"}) {
        if (!input && app.count(name) > 0)
            throw CLI::ValidationError(std::string(name) + " needs --iq, --rtl-tcp or --rtlsdr");
    }
    if (!live && app.count("--gain") > 0)
        throw CLI::ValidationError("--gain needs --rtl-tcp or --rtlsdr");
    if (input && radio.center.empty())
        throw CLI::ValidationError("--iq, --rtl-tcp and --rtlsdr need --center");
    if (live && radio.sampleRate.empty())
        throw CLI::ValidationError("--rtl-tcp and --rtlsdr need --sample-rate");
    if (!radio.rtlTcp.empty() && !radio::ParseRtlTcpAddress(radio.rtlTcp))
        throw CLI::ValidationError("--rtl-tcp: not HOST or HOST:PORT: " + radio.rtlTcp);
}

RtlTcpInputSettings MakeRtlTcpSettings(const RadioText& radio) {
    const auto hz = [](const std::string& text) {
        return static_cast<std::int64_t>(std::llround(radio::ParseFrequency(text).value_or(0.0)));
    };
    RtlTcpInputSettings rtl;
    rtl.address = *radio::ParseRtlTcpAddress(radio.rtlTcp);
    rtl.tuning.centerHz = static_cast<std::uint32_t>(hz(radio.center));
    rtl.tuning.sampleRate = static_cast<std::uint32_t>(hz(radio.sampleRate));
    if (!radio.gain.empty() && radio.gain != "auto")
        rtl.tuning.gainDb = radio::ParseFrequency(radio.gain);
    rtl.tuning.ppm = radio.ppm.value_or(0);
    for (const std::string& channel : radio.channels) rtl.channelsHz.push_back(hz(channel));
    if (!radio.all.empty()) rtl.rasterHz = radio.raster.empty() ? 25000 : hz(radio.raster);
    return rtl;
}

RtlSdrInputSettings MakeRtlSdrSettings(const RadioText& radio) {
    const auto hz = [](const std::string& text) {
        return static_cast<std::int64_t>(std::llround(radio::ParseFrequency(text).value_or(0.0)));
    };
    RtlSdrInputSettings rtl;
    rtl.dongle.device = radio.rtlSdrDevice;
    rtl.dongle.centerHz = static_cast<std::uint32_t>(hz(radio.center));
    rtl.dongle.sampleRate = static_cast<std::uint32_t>(hz(radio.sampleRate));
    if (!radio.gain.empty() && radio.gain != "auto")
        rtl.dongle.gainDb = radio::ParseFrequency(radio.gain);
    rtl.dongle.ppm = radio.ppm.value_or(0);
    for (const std::string& channel : radio.channels) rtl.channelsHz.push_back(hz(channel));
    if (!radio.all.empty()) rtl.rasterHz = radio.raster.empty() ? 25000 : hz(radio.raster);
    return rtl;
}

IqSettings MakeIqSettings(const RadioText& radio) {
    const auto hz = [](const std::string& text) {
        return static_cast<std::int64_t>(std::llround(radio::ParseFrequency(text).value_or(0.0)));
    };
    IqSettings iq;
    iq.path = radio.iq;
    if (!radio.format.empty()) iq.format = radio::ParseIqFormat(radio.format);
    iq.sampleRate = radio.sampleRate.empty() ? 0.0 : *radio::ParseFrequency(radio.sampleRate);
    iq.centerHz = hz(radio.center);
    iq.ppm = radio.ppm.value_or(0);
    for (const std::string& channel : radio.channels) iq.channelsHz.push_back(hz(channel));
    if (!radio.all.empty()) iq.rasterHz = radio.raster.empty() ? 25000 : hz(radio.raster);
    return iq;
}

void SetUpOptions(CLI::App& app, CliOptions& options, bool& noNumeric, bool& noAlpha, bool& noLog,
                  std::string& logPath, RadioText& radio) {
    app.set_help_flag("--help", "show this help and exit");
    app.set_version_flag("--version", "pelorand-cli " PELORAND_VERSION,
                         "show the version and exit");
    auto* file = app.add_option("FILE", options.file,
                                "WAV file to decode (default: test.wav in the working directory);\n"
                                "- reads raw samples from standard input until it ends")
                     ->option_text(" ");
    auto* soundCard =
        app.add_flag("--sound-card", options.soundCard,
                     "decode from the default recording device until Ctrl-C (SIGINT) or SIGTERM")
            ->excludes(file)
            ->option_text(" ");
    app.add_option("--device", options.device,
                   "decode from this recording device (a name --list-devices prints) instead of "
                   "the default")
        ->excludes(file)
        ->option_text("NAME");
    app.add_flag("--list-devices", options.listDevices,
                 "print the names of the recording devices and exit")
        ->excludes(file)
        ->excludes(soundCard)
        ->excludes("--device")
        ->option_text(" ");
    app.add_option(
           "--rate", options.rate,
           "sample rate of raw input (default " + std::to_string(capture::kSampleRate) + ")")
        ->check(CLI::Range(1, std::numeric_limits<std::int32_t>::max()))
        ->option_text("N");
    app.add_option("--format", options.format, "sample format of raw input (default u8)")
        ->check(CLI::IsMember({"u8", "s16le"}))
        ->option_text("u8|s16le");
    app.add_flag("--trace", options.settings.trace, "print the trace lines too");
    app.add_flag("--no-numeric", noNumeric, "do not decode numeric messages");
    app.add_flag("--no-alpha", noAlpha, "do not decode alphanumeric messages");
    auto* log = app.add_option("--log", logPath,
                               "log file (default: pelorand.log in the working directory)")
                    ->option_text("PATH");
    app.add_flag("--no-log", noLog, "write no log file")->excludes(log)->option_text(" ");
    AddDecoderFlags(app, options.settings.decoder);
    AddArchiveOptions(app, options, file);
    AddTextOptions(app, options, file);
    AddRadioOptions(app, radio, options.listChannels, file);
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
    CLI::App app("Decodes POCSAG pages sent at 512 bit/s, without a window.", "pelorand-cli");
    ParsedCommandLine parsed;
    CliOptions& options = parsed.options;
    bool noNumeric = false;
    bool noAlpha = false;
    bool noLog = false;
    std::string logPath = LogFile::kDefaultName;
    RadioText radio;
    SetUpOptions(app, options, noNumeric, noAlpha, noLog, logPath, radio);
    if (const auto refusal = PasswordOnCommandLine(argc, argv)) {
        StderrReporter().ReportError(*refusal);
        parsed.exitStatus = kUsageStatus;
        return parsed;
    }
    try {
        app.parse(argc, argv);
        radio.rtlSdr = app.count("--rtlsdr") > 0;
        CheckRadioOptions(app, radio);
        options.settings.mqttAccess = MakeMqttAccess(options.mqtt);
        options.settings.mqttUrl = options.mqtt.url;
        if (options.file != kStdin && (app.count("--rate") > 0 || app.count("--format") > 0)) {
            throw CLI::ValidationError(
                "--rate and --format apply to raw input from standard input (-) only");
        }
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        parsed.exitStatus = 0;
        return parsed;
    } catch (const CLI::CallForVersion&) {
        std::puts("pelorand-cli " PELORAND_VERSION);
        parsed.exitStatus = 0;
        return parsed;
    } catch (const CLI::ParseError& error) {
        StderrReporter().ReportError(std::string(error.what()) + " (see pelorand-cli --help)");
        parsed.exitStatus = kUsageStatus;
        return parsed;
    }
    if (!radio.rtlTcp.empty()) options.rtlTcp = MakeRtlTcpSettings(radio);
    if (radio.rtlSdr) options.rtlSdr = MakeRtlSdrSettings(radio);
    if (!radio.iq.empty() || !radio.rtlTcp.empty() || radio.rtlSdr) {
        if (!radio.iq.empty()) options.iq = MakeIqSettings(radio);
        // Radio channels are real signals: the enhanced decoder unless one is chosen.
        DecoderFlags& decoder = options.settings.decoder;
        if (!decoder.correct && !decoder.robust && decoder.baud.empty()) decoder.enhanced = true;
    }
    options.inputGiven = app.count("FILE") > 0 || options.soundCard || options.device ||
                         options.iq || options.rtlTcp;
    options.settings.numeric = !noNumeric;
    options.settings.alphanumeric = !noAlpha;
    options.settings.logPath = noLog ? std::nullopt : std::optional<std::string>(logPath);
    try {
        ApplyStationOptions(options);
    } catch (const CLI::ParseError& error) {
        StderrReporter().ReportError(std::string(error.what()) + " (see pelorand-cli --help)");
        parsed.exitStatus = kUsageStatus;
    }
    return parsed;
}

std::unique_ptr<CliSource> MakeSource(const CliOptions& options) {
    if (options.iq) return std::make_unique<IqInput>(*options.iq);
    if (options.rtlTcp) return std::make_unique<RtlTcpInput>(*options.rtlTcp);
    if (options.rtlSdr) return std::make_unique<RtlSdrInput>(*options.rtlSdr);
    if (options.soundCard || options.device)
        return std::make_unique<SoundCardInput>(options.device);
    if (options.file == kStdin) {
        const SampleEncoding encoding =
            options.format == "s16le" ? SampleEncoding::SignedPcm16 : SampleEncoding::UnsignedPcm8;
        return std::make_unique<RawInput>(STDIN_FILENO, SampleFormat{options.rate, 1, encoding});
    }
    return std::make_unique<WaveFileInput>(options.file);
}
