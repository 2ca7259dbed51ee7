#include "alerts/page_fields.h"

#include <algorithm>
#include <cctype>

#include "decoder/page_json.h"

std::vector<PageField> PageFields(const PageRecord& page, std::string_view alias,
                                  std::string_view rule) {
    std::string text(page.text);
    std::erase(text, '\0');
    return {{"rule", std::string(rule)},
            {"ric", std::to_string(page.ric)},
            {"function", std::to_string(page.function)},
            {"type", std::string(page.type)},
            {"text", std::move(text)},
            {"alias", std::string(alias)},
            {"protocol", page.protocol == Protocol::kFlex ? "flex" : "pocsag"},
            {"frequency", std::to_string(page.frequencyHz)},
            {"time", IsoTimestamp(page.received)},
            {"damaged", page.damaged ? "1" : "0"}};
}

std::vector<std::string> SubstitutedArguments(const std::vector<std::string>& arguments,
                                              const std::vector<PageField>& fields) {
    std::vector<std::string> result;
    result.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        std::string out;
        std::size_t at = 0;
        while (at < argument.size()) {
            const PageField* found = nullptr;
            if (argument[at] == '{') {
                for (const PageField& field : fields) {
                    if (argument.compare(at + 1, field.name.size(), field.name) == 0 &&
                        argument.compare(at + 1 + field.name.size(), 1, "}") == 0)
                        found = &field;
                }
            }
            if (found != nullptr) {
                out += found->value;
                at += found->name.size() + 2;
            } else {
                out += argument[at++];
            }
        }
        result.push_back(std::move(out));
    }
    return result;
}

std::vector<std::string> CommandEnvironment(const std::vector<PageField>& fields,
                                            const char* const* inherited) {
    std::vector<std::string> environment;
    for (; inherited != nullptr && *inherited != nullptr; ++inherited) {
        const std::string_view entry(*inherited);
        if (!entry.starts_with("PELORAND_")) environment.emplace_back(entry);
    }
    for (const PageField& field : fields) {
        std::string name = "PELORAND_" + field.name;
        std::ranges::transform(name, name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        environment.push_back(name + "=" + field.value);
    }
    return environment;
}
