// The pixel formats a record can hold, and the one table of facts about them.
#pragma once

#include <cstdint>

enum PixelFormat : int32_t {
    FORMAT_NONE = 0,
    FORMAT_I8,
    FORMAT_RGB8,
    FORMAT_RGBA8,
    FORMAT_I16,
    FORMAT_IA16,
    FORMAT_RGB16,
    FORMAT_RGBA16,
    FORMAT_I16F,
    FORMAT_IA16F,
    FORMAT_RGB16F,
    FORMAT_RGBA16F,
    FORMAT_I32F,
    FORMAT_IA32F,
    FORMAT_RGB32F,
    FORMAT_RGBA32F,
    FORMAT_RGB565,
    FORMAT_DXT1,
    FORMAT_DXT3,
    FORMAT_DXT5,
    FORMAT_ATI2,
    FORMAT_RESERVED21,
    FORMAT_RESERVED22,
};

int getChannels(PixelFormat format);
// Bytes per pixel, or per 4x4 block for the compressed formats.
int getBytesPerPixel(PixelFormat format);
// Bytes per channel; 0 for packed (5-6-5) and block formats.
int getBytesPerChannel(PixelFormat format);
bool isCompressed(PixelFormat format);
// Whether createMipMaps can build the levels of a format.
bool hasBoxFilter(PixelFormat format);
// Whether resize can sample a format.
bool canResample(PixelFormat format);

// The sample type of a record of heights: one channel of 8 or 16 bits
// (little-endian) or a 32-bit float. The one answer to whether a format
// holds heights ready for the normal map; NONE for every other format.
enum class HeightDepth { NONE, UINT8, UINT16, FLOAT32 };
HeightDepth heightDepthOf(PixelFormat format);
inline bool holdsHeights(PixelFormat format) { return heightDepthOf(format) != HeightDepth::NONE; }
// The format heights of `depth` are held in; FORMAT_NONE for NONE.
PixelFormat heightFormatOf(HeightDepth depth);

enum class FileWriterKind { DDS, TGA, BMP, PCX, PNG, JPEG };
// Whether a writer takes a format; the others refuse it before creating a file.
bool writerTakes(FileWriterKind writer, PixelFormat format);
