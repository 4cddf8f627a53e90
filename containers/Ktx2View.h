// One parsed description of a KTX2 file, for the reader and for programs
// that look inside one (the preview): the sides, the Vulkan format, where
// each level's bytes lie (level 0 first, whatever order the file keeps
// them in), and the orientation its key/value data states, every offset
// and length checked against the file's size before anyone touches them.
// Also the fixed parts the writer (containers/Ktx2File.h) shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/LoadResult.h"

constexpr uint8_t KTX2_IDENTIFIER[12] = {0xAB, 'K', 'T', 'X', ' ', '2', '0', 0xBB, '\r', '\n', 0x1A, '\n'};
// The identifier, nine 32-bit fields (format to supercompression) and the
// index: where the format descriptor, key/value data and global data lie.
constexpr size_t KTX2_HEADER_SIZE = 80;
// A level's offset, length and length before supercompression, 64 bits each.
constexpr size_t KTX2_LEVEL_ENTRY_SIZE = 24;
// Sides below 2^31 halve down to 1 in at most 31 steps.
constexpr int KTX2_MOST_LEVELS = 32;

// The Vulkan format of 3Dc blocks: red (X) in the first 8 bytes, green (Y) in the last.
constexpr uint32_t VK_FORMAT_BC5_UNORM_BLOCK = 141;

// Keys of the key/value data this program writes and reads.
constexpr const char* KTX2_ORIENTATION_KEY = "KTXorientation";
constexpr const char* KTX2_WRITER_KEY = "KTXwriter";
// Which way the normals' +Y points in the picture: "down" (Direct3D) or
// "up" (OpenGL). The orientation key cannot say it: it tells where the
// first row of the data lies, not which way a normal map's green grows.
constexpr const char* KTX2_NORMAL_Y_KEY = "BumpweldNormalY";

// Where the first row and column of the data lie in the picture, as
// KTXorientation says; UNSTATED when the file does not say (or says
// something else), which readers take as top row and left column first.
enum class Ktx2RowOrder { UNSTATED, TOP_FIRST, BOTTOM_FIRST };
enum class Ktx2ColumnOrder { UNSTATED, LEFT_FIRST, RIGHT_FIRST };
// The normals' +Y, as BumpweldNormalY says.
enum class Ktx2NormalY { UNSTATED, DOWN, UP };

// Where one level's bytes lie in the file.
struct Ktx2Level {
    size_t offset = 0, size = 0;
};

struct Ktx2View {
    // Why the file cannot be read (damaged, of a kind not supported, or
    // too large); success when every field below holds.
    LoadResult status;
    int width = 0, height = 0;
    uint32_t vkFormat = 0;
    // The levels the file holds, level 0 first: a header's count of 0
    // (level 0 alone, the rest left to the loader) is one here.
    int levelCount = 0;
    Ktx2Level levels[KTX2_MOST_LEVELS];
    Ktx2RowOrder rows = Ktx2RowOrder::UNSTATED;
    Ktx2ColumnOrder columns = Ktx2ColumnOrder::UNSTATED;
    Ktx2NormalY normalY = Ktx2NormalY::UNSTATED;

    // Whether the sides and a format the reader takes were understood
    // (the levels may still be missing or damaged).
    bool headerRead = false;

    bool readable() const { return bool(status); }
};

// Parses a whole file in memory.
Ktx2View parseKtx2(const uint8_t* data, size_t size);

// Where the sections after the level index lie: the format descriptor,
// the key/value data and the global data.
struct Ktx2Index {
    uint32_t dfdOffset = 0, dfdLength = 0, kvdOffset = 0, kvdLength = 0;
    uint64_t sgdOffset = 0, sgdLength = 0;
};

// Parses the header and level index alone, from the first `headSize` bytes
// of a file of `fileSize` (at least KTX2_HEADER_SIZE + KTX2_MOST_LEVELS *
// KTX2_LEVEL_ENTRY_SIZE of them, or the whole file): the sides, the format
// and where the levels lie, checked against the file's size, without the
// sections, which may lie anywhere in the file (so the orientation is left
// unstated). `sections`, when given, gets where those lie.
Ktx2View parseKtx2Header(const uint8_t* head, size_t headSize, uint64_t fileSize, Ktx2Index* sections = nullptr);
