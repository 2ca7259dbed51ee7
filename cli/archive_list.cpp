#include "cli/archive_list.h"

#include <charconv>
#include <ctime>

#include "common/format_timestamp.h"
#include "decoder/page_format.h"
#include "decoder/page_json.h"
#include "outputs/archive_reader.h"

namespace {

std::optional<std::int64_t> ParseAge(std::string_view text,
                                     std::chrono::system_clock::time_point now) {
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end + 1 != text.data() + text.size() || count < 0)
        return std::nullopt;
    std::int64_t unitSeconds = 0;
    switch (*end) {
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
    const auto nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return nowMs - count * unitSeconds * 1000;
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
    return static_cast<std::int64_t>(timegm(&utc)) * 1000;
}

// A stored page as --json writes it, or as the view shows it.
void PrintPage(const ArchivedPage& stored, bool json, const Timestamper& clock, std::ostream& out) {
    const PageRecord page = stored.Record();
    if (json) {
        out << PageJson(page) << '\n';
        return;
    }
    for (const std::string& line : PageViewLines(page, clock)) out << line << '\n';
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
    const auto failure = ReadArchive(
        path, filter, [&](const ArchivedPage& page) { PrintPage(page, json, clock, out); });
    out << std::flush;
    if (!failure) return 0;
    errors.ReportError(path + ": " + *failure);
    return 1;
}
