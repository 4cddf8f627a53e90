// The bytes of the tool's two kinds of channel file: the uncompressed one
// it writes for the compressor (white pixels carrying one channel in alpha)
// and the compressed one it reads back, whose alpha halves make the 3Dc
// blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "encode/ThreeDcChain.h"
#include "system/FileBytes.h"
#include "system/MappedFile.h"

// Writes `count` B, G, R, A pixels, white with alpha from every `stride`-th
// byte of `source`, in pieces: the whole picture is never held. False when
// a write fails.
bool writeChannelPixels(FileWriter& writer, const unsigned char* source, size_t stride, size_t count);

// The blocks of a compressed channel file's bytes, as they stand: DXT5 of
// the channel's size with every level of the chain. Null when the bytes are
// anything else.
const uint8_t* channelBlocksOf(const uint8_t* bytes, size_t size, int width, int height);

// A compressed channel file's blocks (see channelBlocksOf), mapped where the
// system allows and read otherwise.
class ChannelBlocks {
public:
    // False when the file cannot be read or is anything else.
    bool read(const std::string& path, int width, int height);
    const uint8_t* blocks() const { return blocks_; }

private:
    MappedFile mapped_;
    FileByteBuffer bytes_;
    const uint8_t* blocks_ = nullptr;
};

// Pairs the alpha halves of `blockCount` blocks: by default Y's 8 bytes,
// then X's.
void joinBlocks(const uint8_t* x, const uint8_t* y, size_t blockCount, BlockOrder order, unsigned char* out);

// The joined blocks of every level of a width x height chain, handed to
// `take` a piece at a time with their level numbers, as the in-process
// chain hands its blocks over: the joined blocks are never held whole.
// WRITE_FAILED when `take` says no.
ChainOutcome handJoinedBlocks(const uint8_t* x, const uint8_t* y, int width, int height, BlockOrder order,
                              const ChainBlocks& take);
