#include "encode/AlphaBlockEncoder.h"

#include "encode/AlphaBlockEncoderPaths.h"

namespace alpha {

// Without the vector paths built in (other processors or compilers), their
// entry points say so and fall back to the portable one.
#if !BUMPWELD_ALPHA_X86_VECTOR_PATHS
bool avx2PathAvailable() { return false; }
void encodeBlockAvx2(const uint8_t values[16], uint8_t out[8]) { encodeBlockPortable(values, out); }
bool avx512PathAvailable() { return false; }
void encodeBlockAvx512(const uint8_t values[16], uint8_t out[8]) { encodeBlockPortable(values, out); }
#endif

}  // namespace alpha

void encodeAlphaBlock(const uint8_t values[16], uint8_t out[8])
{
    // The widest path this processor runs, chosen once.
    using BlockEncoder = void (*)(const uint8_t*, uint8_t*);
    static const BlockEncoder encoder = alpha::avx512PathAvailable() ? alpha::encodeBlockAvx512
                                        : alpha::avx2PathAvailable() ? alpha::encodeBlockAvx2
                                                                     : alpha::encodeBlockPortable;
    encoder(values, out);
}
