// Which local dongle a run opens, without a dongle: the first, by index, by serial number, and
// each refusal as one sentence.
#include "live/dongle_choice.h"

#include <gtest/gtest.h>

namespace {

using live::ChooseDongle;
using live::DongleFound;

TEST(DongleChoice, ByIndexOrSerialOrTheFirst) {
    const std::vector<DongleFound> two = {{0, "00001234"}, {1, "SCANNER"}};
    const struct {
        std::string selector;
        std::vector<DongleFound> found;
        std::variant<std::uint32_t, std::string> chosen;
    } cases[] = {
        {"", two, 0u},
        {"1", two, 1u},
        {"SCANNER", two, 1u},
        // Digits that are no dongle's index: a serial number.
        {"00001234", two, 0u},
        {"", {}, "no RTL-SDR dongle found"},
        {"3", {}, "no RTL-SDR dongle found"},
        {"2", two, "RTL-SDR dongle 2 not found: 2 dongles are plugged in"},
        {"HAM", {{0, "00001234"}}, "RTL-SDR dongle HAM not found: 1 dongle is plugged in"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseDongle(c.selector, c.found), c.chosen) << "\"" << c.selector << "\"";
    }
}

}  // namespace
