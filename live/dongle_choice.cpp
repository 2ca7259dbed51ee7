#include "live/dongle_choice.h"

#include <algorithm>
#include <charconv>

namespace live {

std::variant<std::uint32_t, std::string> ChooseDongle(const std::string& selector,
                                                      const std::vector<DongleFound>& found) {
    if (found.empty()) return std::string("no RTL-SDR dongle found");
    if (selector.empty()) return found.front().index;
    const std::string plugged = std::to_string(found.size()) +
                                (found.size() == 1 ? " dongle is" : " dongles are") + " plugged in";
    std::uint32_t index = 0;
    const char* last = selector.data() + selector.size();
    const auto [end, error] = std::from_chars(selector.data(), last, index);
    // A serial made of digits alone is taken as one when no dongle has that index.
    const bool number = error == std::errc() && end == last;
    const auto at = [&found](auto matches) {
        return std::find_if(found.begin(), found.end(), matches);
    };
    if (number) {
        if (const auto it = at([index](const DongleFound& d) { return d.index == index; });
            it != found.end())
            return it->index;
    }
    if (const auto it = at([&selector](const DongleFound& d) { return d.serial == selector; });
        it != found.end())
        return it->index;
    return "RTL-SDR dongle " + selector + " not found: " + plugged;
}

}  // namespace live
