// A page's fields as a rule's command receives them: "{ric}" and the like in its arguments, and
// PELORAND_RIC and the like in its environment. Plain strings handed to exec, never to a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "decoder/page_record.h"

struct PageField {
    // "ric": written "{ric}" in an argument, PELORAND_RIC in the environment.
    std::string name;
    std::string value;
};

// rule, ric, function, type, text, alias, protocol, frequency (Hz, 0 when not known), time (UTC),
// damaged ("1" or "0"). A NUL in the text, which no argument can hold, is dropped.
std::vector<PageField> PageFields(const PageRecord& page, std::string_view alias,
                                  std::string_view rule);

// Each "{name}" of a known field replaced by its value, in one pass: a value that holds "{ric}"
// stays as it is. Other braces are kept.
std::vector<std::string> SubstitutedArguments(const std::vector<std::string>& arguments,
                                              const std::vector<PageField>& fields);

// `inherited` (an environ list) without any PELORAND_ variable of its own, then the fields.
std::vector<std::string> CommandEnvironment(const std::vector<PageField>& fields,
                                            const char* const* inherited);
