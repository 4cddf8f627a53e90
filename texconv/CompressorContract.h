// What the tool and its DXT5 compressor agree on, in one place: how the
// tool starts it, what a channel file holds, and how the compressor
// rewrites one in place.
#pragma once

#include <cstdint>
#include <string>

#include "system/ReplaceFile.h"

// The program the tool runs, found in its private program folder or beside
// the tool first, then on PATH.
constexpr const char* COMPRESSOR_PROGRAM = "texconv.exe";
// Its words before the optional "-j <threads>" and the channel file's name.
inline const char* const COMPRESSOR_FIXED_ARGUMENTS[] = {"-f", "DXT5", "-mf", "BOX", "-nologo"};

// A channel file as the tool writes it: an uncompressed DDS of one level,
// 32 bits a pixel stored B, G, R, A. Every pixel is white and carries the
// channel in its alpha byte, so the compressor encodes the pixels as they
// stand, and the channel comes back as the DXT5 file's alpha blocks.
constexpr int CHANNEL_FILE_BYTES_PER_PIXEL = 4;
constexpr int CHANNEL_FILE_CHANNEL_BYTE = 3;              // alpha, last of B, G, R, A
constexpr unsigned char CHANNEL_FILE_COLOUR_BYTE = 0xFF;  // B, G and R: white

// The most pixels a channel file holds: its one level of four bytes a pixel
// within the 2^31 - 1 bytes the DDS reader takes for a level. The tool
// refuses a larger picture from its header, and the compressor a larger
// channel file, before either touches a pixel.
constexpr int64_t COMPRESSOR_MOST_PIXELS = INT32_MAX / CHANNEL_FILE_BYTES_PER_PIXEL;

// The compressor writes the DXT5 file beside the channel file under this
// partial name and renames it over the channel file once whole (see
// replaceFile), so the channel file is never half-written. The tool removes
// both names once it is done, whatever happened.
constexpr PartialName COMPRESSOR_PARTIAL_NAME = PartialName::BESIDE;
inline std::string compressorPartialFile(const std::string& channelFile) { return partialFileBeside(channelFile); }
