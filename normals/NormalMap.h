// The normal-map derivation's parts beyond Image::toNormalMap: the
// approximation it rests on, and rows of it on their own.
#pragma once

#include "image/Image.h"

// Approximate 1 / sqrt(x) for x > 0: the bit-level first guess and one Newton
// step, carried out in double precision. Its error shows in the normal bytes.
double fastInvSqrt(float x);

// Whether the derivation takes these numbers: a finite strength, and a
// texel size of 0 (off) or, with a positive finite height range, a
// positive finite one.
bool slopeSettingsUsable(const NormalMapSettings& settings);

// Rows [firstRow, endRow) of the normal map toNormalMap(order, DROP_HEIGHT,
// settings) makes of level 0 of `heights` (8- or 16-bit grey), into
// `normals`, which holds the whole level (three bytes a pixel). A row reads
// only its own heights and the rows within the slope filter's radius of it
// (across the edge as `settings` says), so rows can be derived as soon as
// those are final.
// False, nothing written, for another format, rows outside the picture or
// settings that slopeSettingsUsable refuses.
bool deriveNormalRows(const Image& heights, ChannelOrder order, const NormalMapSettings& settings, int firstRow,
                      int endRow, unsigned char* normals);

// Rows [firstRow, endRow) of the unit normals behind those bytes, in full
// precision: the exact root, no rounding. Three floats a pixel (X, Y, Z),
// row firstRow at `normals`. False, nothing written, as deriveNormalRows.
bool deriveUnitNormalRows(const Image& heights, const NormalMapSettings& settings, int firstRow, int endRow,
                          float* normals);
