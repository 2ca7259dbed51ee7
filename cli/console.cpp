#include "cli/console.h"

#include <cstdio>
#include <string>

void StdoutView::AddLine(std::string_view text) {
    if (silent) return;
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void StderrReporter::ReportError(std::string_view text) {
    std::string line = "pelorand-cli: ";
    line.append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
