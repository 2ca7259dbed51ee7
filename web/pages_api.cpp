#include "web/pages_api.h"

#include <chrono>

#include "decoder/page_json.h"

namespace {

// A search answers within about this, with what it found so far and where to go on from.
constexpr std::chrono::milliseconds kSearchBudget{150};

}  // namespace

std::string ErrorJson(const std::string& sentence) {
    return "{\"error\":" + JsonString(sentence) + "}";
}

std::string EventJson(std::int64_t id, const ArchivedPage& page, bool hideText,
                      const AliasBook& aliases) {
    PageRecord record = page.Record();
    if (hideText) record.text = {};
    const std::string alias = aliases.Name(page.ric);
    if (alias.empty()) return PageJson(record, {{"id", std::to_string(id)}});
    return PageJson(record, {{"id", std::to_string(id)}, {"alias", JsonUtf8String(alias)}});
}

bool Visible(const WebAccess& access, Viewer viewer, const ArchivedPage& page) {
    return viewer == Viewer::kKnown || !access.HiddenFromAnonymous(page.ric);
}

std::optional<std::string> AnswerPages(const std::string& archivePath, const PagesQuery& query,
                                       const WebAccess& access, Viewer viewer,
                                       const AliasBook& aliases, std::string& problem) {
    const bool hideText = viewer != Viewer::kKnown && access.settings().hideText;
    std::string pages;
    ArchiveScanEnd end;
    if (!query.nothing) {
        // A hidden text cannot be searched by those it is hidden from.
        const bool searchable = !(hideText && query.match);
        ArchiveScan scan = query.scan;
        if (query.match) scan.match = &*query.match;
        scan.budget = kSearchBudget;
        auto failure = ScanArchive(
            archivePath, scan,
            [&](std::int64_t id, const ArchivedPage& page) {
                if (!searchable || !Visible(access, viewer, page) || !query.Passes(page))
                    return false;
                if (!pages.empty()) pages += ',';
                pages += EventJson(id, page, hideText, aliases);
                return true;
            },
            end);
        if (failure) {
            problem = "the archive cannot be read: " + *failure;
            return std::nullopt;
        }
    }
    const std::string next = !query.nothing && !end.exhausted && end.lastId
                                 ? '"' + std::to_string(*end.lastId) + '"'
                                 : "null";
    return "{\"pages\":[" + pages + "],\"next\":" + next + "}";
}
