// Reading pages back out of what the decoder printed: the view's four lines of each page folded
// into the one-line log form, and the log line our encoder's page should give.
#pragma once

#include <string>
#include <vector>

#include "tests/support/pocsag_encoder.h"

// "<label>  RIC=<ric>[  mark]  Data: <text>" for every page in the view's lines, in order.
std::vector<std::string> PagesInView(const std::vector<std::string>& lines);
// The log line the page gives when decoded exactly (numeric text padded to whole codewords).
std::string ExpectedPageLine(const pocsag::Page& page);
// How many of the expected pages were found exactly, and how many found pages are none of them
// and carry no mark (wrong pages shown as clean); invented: found pages, marked or not, whose RIC
// none of them has.
struct PageScore {
    int exact = 0;
    int wrongClean = 0;
    int marked = 0;
    int invented = 0;
};
PageScore ScorePages(const std::vector<std::string>& found, const std::vector<pocsag::Page>& sent);
