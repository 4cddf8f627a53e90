// A file's first bytes and its size: what a reader's header check judges
// before the rest of the file is read, so a header that asks for more than
// the caller takes, or than the file can hold, costs no more memory than
// the head.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "image/ImageSettings.h"
#include "image/LoadResult.h"

// The loader reads this much first. The checks need FILE_HEAD_LEAST_BYTES
// (the headers at fixed places, a BMP palette the largest); PNG and JPEG
// judge what the head holds of their chunks and markers, so a file whose
// markers run past it is judged by its full decode alone.
constexpr size_t FILE_HEAD_BYTES = size_t(64) * 1024;
constexpr size_t FILE_HEAD_LEAST_BYTES = 2048;
static_assert(FILE_HEAD_LEAST_BYTES <= FILE_HEAD_BYTES, "the loader reads what every check needs");

struct FileHead {
    FileHead() = default;
    FileHead(const uint8_t* bytes, size_t size, uint64_t fileSize, std::optional<RawLayout> raw = std::nullopt)
        : bytes(bytes), size(size), fileSize(fileSize), raw(raw)
    {}

    const uint8_t* bytes = nullptr;
    size_t size = 0;  // at least min(FILE_HEAD_LEAST_BYTES, fileSize) bytes
    uint64_t fileSize = 0;
    std::optional<RawLayout> raw;  // what the caller says of a headerless file's layout

    static FileHead whole(const uint8_t* data, size_t size) { return {data, size, size}; }
    bool isWhole() const { return size >= fileSize; }
};

// What a reader would refuse the file for, judged from its head: the
// refusal the full decode gives (same reason, same library messages said),
// or success when nothing the head holds refuses it, and the full decode
// decides.
using HeaderCheck = LoadResult (*)(const FileHead& head, const PixelLimit& limit);
