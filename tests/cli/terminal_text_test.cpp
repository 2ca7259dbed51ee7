// Text from an archive made safe for a terminal: a national variant's letters (UTF-8) as they are;
// controls, C1 controls, direction marks, line separators and broken UTF-8 as \xNN bytes.
#include "cli/terminal_text.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalTextTest, LettersStayAndControlsAreEscaped) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"Straße Über", "Straße Über"},
        {"ÆØÅ ŽŠĐ ЖЩ ‾ ¤", "ÆØÅ ŽŠĐ ЖЩ ‾ ¤"},
        {"a\x1b[2Jb\r\n", "a\\x1b[2Jb\\x0d\\x0a"},
        {"csi \xc2\x9b", "csi \\xc2\\x9b"},
        {"rtl \xe2\x80\xae!", "rtl \\xe2\\x80\\xae!"},
        {"isolate \xe2\x81\xa6", "isolate \\xe2\\x81\\xa6"},
        {"line \xe2\x80\xa8", "line \\xe2\\x80\\xa8"},
        {"latin caf\xe9", "latin caf\\xe9"},
        {"cut \xc3", "cut \\xc3"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"del\x7f", "del\\x7f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(TerminalSafe(c.text), c.shown);
    }
}

}  // namespace
