#include "tests/support/recording_view.h"

std::string FixedReceptionLine() {
    return FixedClock().FormatTimestamp() + " 512 Bps";
}
