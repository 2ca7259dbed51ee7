#include "tests/support/page_lines.h"

#include <algorithm>

#include "decoder/page_format.h"

std::vector<std::string> PagesInView(const std::vector<std::string>& lines) {
    std::vector<std::string> pages;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        if (lines[i].find("  RIC=") == std::string::npos || lines[i + 1].rfind("Data: ", 0) != 0)
            continue;
        pages.push_back(lines[i] + "  " + lines[i + 1]);
    }
    return pages;
}

std::string ExpectedPageLine(const pocsag::Page& page) {
    std::string text = page.text;
    const bool numeric = page.coding == pocsag::Coding::Numeric;
    if (numeric) {
        while (text.empty() || text.size() % 5 != 0) text += ' ';
    }
    return std::string(numeric ? "Nummeric" : "Alphanummeric") +
           "  RIC=" + std::to_string(page.ric) + "  Data: " + text;
}

PageScore ScorePages(const std::vector<std::string>& found, const std::vector<pocsag::Page>& sent) {
    std::vector<std::string> expected;
    for (const auto& page : sent) {
        if (page.coding != pocsag::Coding::ToneOnly) expected.push_back(ExpectedPageLine(page));
    }
    PageScore score;
    for (const std::string& line : found) {
        const auto ricAt = line.find("RIC=");
        const std::string ric = ricAt == std::string::npos
                                    ? ""
                                    : line.substr(ricAt + 4, line.find(' ', ricAt) - ricAt - 4);
        if (std::none_of(sent.begin(), sent.end(), [&](const pocsag::Page& page) {
                return std::to_string(page.ric) == ric;
            })) {
            ++score.invented;
        }
        if (line.find(kDamagedMark) != std::string::npos) {
            ++score.marked;
            continue;
        }
        const auto match = std::find(expected.begin(), expected.end(), line);
        if (match == expected.end()) {
            ++score.wrongClean;
        } else {
            ++score.exact;
            expected.erase(match);  // each sent page counts once
        }
    }
    return score;
}
