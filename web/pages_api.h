// The answers of the JSON API: a page of results from the archive, newest first, as the records
// --json prints, each with its archive id; and the one-sentence error.
#pragma once

#include <optional>
#include <string>

#include "common/alias_book.h"
#include "outputs/archived_page.h"
#include "web/pages_query.h"
#include "web/web_access.h"

// {"error":"..."}
std::string ErrorJson(const std::string& sentence);

// The page's record with its "id" and, when the book names its RIC, its "alias"; its text left
// empty when it is hidden.
std::string EventJson(std::int64_t id, const ArchivedPage& page, bool hideText,
                      const AliasBook& aliases);

// Whether `viewer` sees this page at all.
bool Visible(const WebAccess& access, Viewer viewer, const ArchivedPage& page);

// {"pages":[...],"next":"123"} (next null at the archive's end). A search that finds little stops
// after a fraction of a second with fewer pages than the limit and the cursor to go on from, or
// nullopt with the reason the archive cannot be read in `problem`.
std::optional<std::string> AnswerPages(const std::string& archivePath, const PagesQuery& query,
                                       const WebAccess& access, Viewer viewer,
                                       const AliasBook& aliases, std::string& problem);
