// The conversion that nearly every input takes: 16-bit signed little-endian mono samples to the
// chain's 8-bit unsigned ones, the top byte of each with its sign bit flipped. A pack of 16 or 32
// samples at a time (SSE2 on every x86-64, AVX2 where the processor has it), with the portable
// loop as the reference and for other machines.
#pragma once

#include <cstddef>
#include <cstdint>

// `count` samples from `samples` (2 * count bytes) to `out`; the fastest path this machine has.
void TopBytesOf16(const std::uint8_t* samples, std::size_t count, std::uint8_t* out);

// Each path on its own, for the tests and the benchmarks.
namespace top_bytes {
void Portable(const std::uint8_t* samples, std::size_t count, std::uint8_t* out);
// Where a path is not built (not x86-64), it is the portable one; Avx2 must only be called when
// HasAvx2() says the processor has it.
bool HasAvx2();
void Sse2(const std::uint8_t* samples, std::size_t count, std::uint8_t* out);
void Avx2(const std::uint8_t* samples, std::size_t count, std::uint8_t* out);
}  // namespace top_bytes
