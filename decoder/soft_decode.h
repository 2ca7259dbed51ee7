// Soft-decision decoding of one codeword for the synchroniser: the BCH(31,21) check with the
// receiver's reliability of each bit. A Chase search flips the least reliable bits before the
// hard two-bit correction, keeps the mend that costs the least reliability, refuses one that
// overturns a bit the receiver was sure of, and calls doubtful one that was close.
#pragma once

#include <array>
#include <cstdint>

#include "decoder/bch.h"

// reliability[i]: of bit i of the codeword (bit 0 the parity bit, the last received).
// With correct off, a codeword is only checked: valid or uncorrectable.
CheckedCodeword SoftCorrectCodeword(std::uint32_t received,
                                    const std::array<float, 32>& reliability, bool correct);
