// Text from elsewhere (an archive) made safe to print on a terminal: nothing in it can move the
// cursor, change colours, retitle the window or end a line.
#pragma once

#include <string>
#include <string_view>

// Control characters (NUL, ESC, CR, LF... and DEL) and every byte outside ASCII that is not part
// of a printable UTF-8 character (a national variant's letter) as \xNN (ESC is \x1b); printable
// ASCII, backslash included, and those characters as they are.
std::string TerminalSafe(std::string_view text);
