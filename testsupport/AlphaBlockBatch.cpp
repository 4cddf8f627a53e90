/*
 * Walks both arrays in step, one block per turn.
 */
#include "testsupport/AlphaBlockBatch.h"

#include "encode/AlphaBlockEncoder.h"

void encodeAlphaBlocks(const uint8_t* values, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i) encodeAlphaBlock(values + 16 * i, out + 8 * i);
}
