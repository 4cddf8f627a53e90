// Headerless height files, as terrain tools write them: samples and
// nothing else, rows from the top, one height a sample. The caller gives
// the sides and the byte order (RawLayout), or the file is a
// little-endian square its size gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "image/LoadResult.h"
#include "image/formats/FileHead.h"
#include "image/formats/PictureSides.h"

class PixelSink;

// .r8: 8-bit samples; .r16 and .raw: 16-bit unsigned; .r32: 32-bit floats.
LoadResult readR8(const uint8_t* data, size_t size, PixelSink& sink);
LoadResult readR16(const uint8_t* data, size_t size, PixelSink& sink);
LoadResult readR32(const uint8_t* data, size_t size, PixelSink& sink);

// The size rule: the sides against the file's size and the pixel limit.
LoadResult checkR8Header(const FileHead& head, const PixelLimit& limit);
LoadResult checkR16Header(const FileHead& head, const PixelLimit& limit);
LoadResult checkR32Header(const FileHead& head, const PixelLimit& limit);

// The sides of a file of `fileSize` bytes, of the kind the reader reads.
using HeadlessSides = LoadResult (*)(uint64_t fileSize, const std::optional<RawLayout>& layout, PictureSides& sides);
LoadResult r8Sides(uint64_t fileSize, const std::optional<RawLayout>& layout, PictureSides& sides);
LoadResult r16Sides(uint64_t fileSize, const std::optional<RawLayout>& layout, PictureSides& sides);
LoadResult r32Sides(uint64_t fileSize, const std::optional<RawLayout>& layout, PictureSides& sides);
