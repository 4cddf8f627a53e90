// Loading a picture whose bytes are already in memory, as loadImageFile
// loads one from a file once it has read it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/Image.h"
#include "image/formats/FileHead.h"
#include "system/FileBytes.h"

// As loadImageFile (see Image.h), but `fileName` only names the kind of
// file by its extension: the bytes are `data`. The record is cleared first
// and left cleared when the load fails.
LoadResult loadImageBytes(Image& image, const char* fileName, const uint8_t* data, size_t size,
                          const DecodeOptions& options = {}, DecodedRows* rows = nullptr);

// Reads the whole of a regular file into `bytes`, or says why not: missing,
// not a regular file (a directory, FIFO or device has no size to check a
// header against, and reading one may block or never end), too large, or
// memory. For a reader of its own that checks the bytes in its own order.
LoadResult readRegularFileBytes(const char* fileName, FileByteBuffer& bytes);

// Reads the whole of a regular file of a kind a reader takes into `bytes`,
// once its head has passed the reader's header check (FileHead.h) against
// `limit`; or says why not: no reader for the extension, missing, not a
// regular file (a directory, FIFO or device has no size to check a header
// against, and reading one may block or never end), refused by its header,
// too large, or memory.
// A headerless file is judged with the layout `raw` gives (see RawLayout).
LoadResult readImageFileBytes(const char* fileName, const PixelLimit& limit, FileByteBuffer& bytes,
                              const std::optional<RawLayout>& raw = std::nullopt);

// The header check of the reader the name's extension picks.
LoadResult checkImageFileHead(const char* fileName, const FileHead& head, const PixelLimit& limit);
