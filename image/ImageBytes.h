// Loading a picture whose bytes are already in memory, as loadImageFile
// loads one from a file once it has read it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/Image.h"

// As loadImageFile (see Image.h), but `fileName` only names the kind of
// file by its extension: the bytes are `data`. The record is cleared first
// and left cleared when the load fails.
LoadResult loadImageBytes(Image& image, const char* fileName, const uint8_t* data, size_t size,
                          const DecodeOptions& options = {}, DecodedRows* rows = nullptr);
