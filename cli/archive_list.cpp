#include "cli/archive_list.h"

#include <cerrno>
#include <charconv>
#include <ctime>
#include <limits>

#include "cli/console.h"
#include "cli/terminal_text.h"
#include "common/format_timestamp.h"
#include "decoder/page_format.h"
#include "decoder/page_json.h"
#include "outputs/archive_reader.h"

namespace {

std::optional<std::int64_t> ParseAge(std::string_view text,
                                     std::chrono::system_clock::time_point now) {
    if (text.size() < 2) return std::nullopt;
    const std::string_view digits = text.substr(0, text.size() - 1);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int64_t unitSeconds = 0;
    switch (text.back()) {
        case 's':
            unitSeconds = 1;
            break;
        case 'm':
            unitSeconds = 60;
            break;
        case 'h':
            unitSeconds = 3600;
            break;
        case 'd':
            unitSeconds = 86400;
            break;
        default:
            return std::nullopt;
    }
    // An age past what the clock can count reaches before any page: it lists them all.
    constexpr std::int64_t kBeforeAnyPage = std::numeric_limits<std::int64_t>::min();
    std::int64_t count = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), count).ec != std::errc())
        return kBeforeAnyPage;
    const auto nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::int64_t back = 0;
    std::int64_t since = 0;
    if (__builtin_mul_overflow(count, unitSeconds * 1000, &back) ||
        __builtin_sub_overflow(nowMs, back, &since))
        return kBeforeAnyPage;
    return since;
}

std::optional<std::int64_t> ParseUtc(std::string_view text) {
    if (text.ends_with('Z')) text.remove_suffix(1);
    std::tm utc{};
    const std::string copy(text);
    const char* end = nullptr;
    for (const char* format : {"%Y-%m-%dT%H:%M:%S", "%Y-%m-%dT%H:%M", "%Y-%m-%d"}) {
        utc = std::tm{};
        end = strptime(copy.c_str(), format, &utc);
        if (end != nullptr && *end == '\0') break;
        end = nullptr;
    }
    if (end == nullptr) return std::nullopt;
    // strptime takes any day up to 31 in any month: a date that timegm carries over into the next
    // month (2026-02-31) does not exist.
    const std::tm asked = utc;
    const std::time_t seconds = timegm(&utc);
    if (utc.tm_year != asked.tm_year || utc.tm_mon != asked.tm_mon ||
        utc.tm_mday != asked.tm_mday || utc.tm_hour != asked.tm_hour ||
        utc.tm_min != asked.tm_min || utc.tm_sec != asked.tm_sec)
        return std::nullopt;
    return static_cast<std::int64_t>(seconds) * 1000;
}

// A stored page as --json writes it, or as the view shows it, its texts made safe for a terminal:
// an archive may hold anything.
std::string ChannelsJson(const std::vector<std::int64_t>& channels) {
    std::string list = "[";
    for (const std::int64_t hz : channels)
        list += (list.size() > 1 ? "," : "") + std::to_string(hz);
    return list + "]";
}

// What the stages behind the decoders added to a page, on a line after its own; empty when
// nothing was added, so that the listing of a plain page stays as the view shows it.
std::string AddedLine(const ArchivedPage& stored) {
    std::string line;
    const auto add = [&line](const std::string& part) {
        line += (line.empty() ? "" : "; ") + part;
    };
    if (!stored.alias.empty()) add("alias " + TerminalSafe(stored.alias));
    if (!stored.alerts.empty()) {
        std::string names;
        for (const std::string& name : stored.alerts)
            names += (names.empty() ? "" : ", ") + TerminalSafe(name);
        add("alert " + names + (stored.highlight.empty() ? "" : " (" + stored.highlight + ")"));
    }
    if (stored.repeats > 0) {
        std::string channels;
        for (const std::int64_t hz : stored.channelsHz)
            channels += (channels.empty() ? "" : ", ") + (hz == 0 ? "audio" : std::to_string(hz));
        add("repeated " + std::to_string(stored.repeats) + " time(s)" +
            (channels.empty() ? "" : ", on " + channels));
    }
    return line.empty() ? line : "  [" + line + "]";
}

void PrintPage(const ArchivedPage& stored, bool json, const Timestamper& clock, std::ostream& out) {
    PageRecord page = stored.Record();
    if (json) {
        // A page heard again carries its count and channels as a repeat's record does.
        if (stored.repeats > 0) {
            out << PageJson(page, {{"repeat", std::to_string(stored.repeats)},
                                   {"channels", ChannelsJson(stored.channelsHz)}})
                << '\n';
        } else {
            out << PageJson(page) << '\n';
        }
        return;
    }
    const std::string added = AddedLine(stored);
    if (page.protocol == Protocol::kFlex) {
        // The view's lines of a FLEX page have its line breaks as spaces already.
        for (const std::string& line : PageViewLines(page, clock))
            out << TerminalSafe(line) << '\n';
        if (!added.empty()) out << added << '\n';
        return;
    }
    const std::string type = TerminalSafe(page.type);
    const std::string text = TerminalSafe(page.text);
    page.type = type;
    page.text = text;
    for (const std::string& line : PageViewLines(page, clock)) out << line << '\n';
    if (!added.empty()) out << added << '\n';
}

}  // namespace

std::optional<std::int64_t> ParseSince(std::string_view text,
                                       std::chrono::system_clock::time_point now) {
    if (text.empty()) return std::nullopt;
    if (auto age = ParseAge(text, now)) return age;
    return ParseUtc(text);
}

std::optional<TextPattern> MatchPattern(std::string_view pattern, std::string& problem) {
    return TextPattern::Compile(pattern, TextPattern::Letters::kExact, TextPattern::Bytes::kLatin1,
                                problem);
}

int ListArchive(const std::string& path, const ArchiveListing& listing, bool json,
                std::ostream& out, ErrorReporter& errors) {
    ArchiveFilter filter;
    filter.ric = listing.ric;
    filter.frequencyHz = listing.frequencyHz;
    filter.station = listing.station;
    if (listing.since)
        filter.sinceMs = ParseSince(*listing.since, std::chrono::system_clock::now());
    if (listing.match) {
        std::string problem;
        filter.match = MatchPattern(*listing.match, problem);
        if (!filter.match) {
            errors.ReportError("--match: " + problem);
            return 1;
        }
    }
    const Timestamper clock;
    // The first failed write (its errno); nothing is printed after it.
    int writeError = 0;
    const auto wrote = [&out, &writeError] {
        if (writeError == 0 && !out) writeError = errno != 0 ? errno : EIO;
        return writeError == 0;
    };
    errno = 0;
    const auto failure = ReadArchive(path, filter, [&](const ArchivedPage& page) {
        if (!wrote()) return;
        PrintPage(page, json, clock, out);
        wrote();
    });
    if (wrote()) out << std::flush;
    if (!wrote()) {
        CheckedStdout status(errors);
        status.Failed(writeError);
        return status.ExitStatus();
    }
    if (!failure) return 0;
    errors.ReportError(path + ": " + *failure);
    return 1;
}
