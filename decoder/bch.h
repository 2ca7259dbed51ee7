// Error correction for the synchroniser: BCH(31,21) syndrome decoding of a 32-bit POCSAG codeword
// (21 data bits, 10 check bits, even parity bit 0), mending up to two bit errors.
#pragma once

#include <cstdint>

struct CodewordQuality {
    std::int32_t correctedBits = 0;
    // More errors than the code can mend: the codeword is used as received.
    bool uncorrectable = false;
    // Mended, but against bits the receiver was fairly sure of, or with a near rival: the page
    // is shown marked.
    bool doubtful = false;
    // The odds that another codeword was sent instead of a mended one, by the receiver's
    // reliabilities (0 when received exact, or when nothing near could rival the mend).
    float odds = 0;
    // Mended, and every bit it kept was sure: its errors were a transmitter's or a burst's, and no
    // noise could hide another error in it.
    bool quiet = false;
    // The mend overturned the flag bit: what was received as one kind of codeword (address or
    // message) is now the other.
    bool kindChanged = false;
};

struct CheckedCodeword {
    std::uint32_t codeword = 0;
    CodewordQuality quality;
};

// The 10-bit remainder of bits 31..1 divided by the generator; 0 for every valid codeword.
std::uint32_t CodewordSyndrome(std::uint32_t codeword);

// Mends up to two wrong bits anywhere in the 32 (the parity bit included). Three wrong bits are
// always refused, since the code with its parity bit has a distance of six.
CheckedCodeword CorrectCodeword(std::uint32_t received);

// Bits in which two words differ.
int BitDistance(std::uint32_t a, std::uint32_t b);
