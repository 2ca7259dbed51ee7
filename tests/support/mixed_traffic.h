// One input carrying both protocols, for the tests of choosing between them: an alphanumeric
// POCSAG page at 1200 bit/s (RIC 1200000, "POCSAG AT 1200"), then the FLEX frames given, then one
// at 512 bit/s (RIC 512000, "POCSAG AT 512"), as 8-bit samples.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/flex_encoder.h"

std::vector<std::uint8_t> MixedPocsagAndFlex(int sampleRate,
                                             const std::vector<flex::Frame>& frames);
