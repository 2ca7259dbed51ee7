// Which local dongle a run opens: the first one, the one at an index, or the one with a serial
// number; or the sentence that says why none. Kept apart from librtlsdr so that it is tested
// without a dongle.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace live {

struct DongleFound {
    std::uint32_t index = 0;
    std::string serial;
};

// selector: "" for the first dongle, digits for an index, anything else a serial number. The
// index to open, or why none can be.
std::variant<std::uint32_t, std::string> ChooseDongle(const std::string& selector,
                                                      const std::vector<DongleFound>& found);

}  // namespace live
