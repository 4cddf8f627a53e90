// Box filters that turn a w x h level into the next, smaller one. An odd side
// above 1 folds its last three pixels (weights 1, 2, 1) into its last output.
#pragma once

#include <cstdint>

// 8-bit samples; the compressor builds its levels with it.
void boxFilter8(unsigned char* dst, const unsigned char* src, int w, int h, int channels);
// Channel `channel` of `channels`-byte pixels filtered into a plane of one
// byte a pixel: the bytes boxFilter8 gives that channel.
void boxFilter8Channel(unsigned char* dst, const unsigned char* src, int w, int h, int channels, int channel);

// Part of the image component's API; no program of this project calls them:
// they serve createMipMaps, which only mip mode MIPS_BUILT reaches.
void boxFilterFloat(float* dst, const float* src, int w, int h, int channels);
void boxFilter565(uint16_t* dst, const uint16_t* src, int w, int h);
void boxFilter16(uint16_t* dst, const uint16_t* src, int w, int h);
