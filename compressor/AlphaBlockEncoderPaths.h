// Internal: the encoder's code paths, each giving the same bytes; the public
// functions pick the fastest one this processor runs.
#pragma once

#include <cstdint>

namespace alpha {

void encodeBlockPortable(const uint8_t values[16], uint8_t out[8]);

// True when the AVX2 path was built in and this processor runs it.
bool avx2PathAvailable();
void encodeBlockAvx2(const uint8_t values[16], uint8_t out[8]);

// True when the AVX-512 path was built in and this processor runs it.
bool avx512PathAvailable();
void encodeBlockAvx512(const uint8_t values[16], uint8_t out[8]);

} // namespace alpha
