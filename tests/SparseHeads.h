// The first bytes of files that claim far more pixels than they hold: each
// a header (and what a reader needs before the pixels) for a file of
// SPARSE_FILE_SIZE bytes whose rest is a hole, as `truncate -s 1G` leaves it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes/ByteOrder.h"
#include "containers/Ktx2View.h"
#include "tests/DdsBytes.h"
#include "tests/FormatFixtures.h"

constexpr uint64_t SPARSE_FILE_SIZE = uint64_t(1) << 30;
// Sides whose product passes every reader's own bounds (below 2^31 pixels)
// but no caller's limit.
constexpr uint32_t SPARSE_SIDE = 40000;

// Each claims a picture of SPARSE_SIDE x SPARSE_SIDE.
struct SparseHead {
    const char* extension;
    Bytes head;
};

// An RGB header, and the start of an image-data chunk that runs on into the hole.
inline Bytes sparsePng()
{
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const Bytes header = join({toBytes("IHDR"), be32(SPARSE_SIDE), be32(SPARSE_SIDE), {8, 2, 0, 0, 0}});
    return join({signature, be32(13), header, be32(pngCrc(header)), be32(uint32_t(SPARSE_FILE_SIZE - 100)),
                 toBytes("IDAT")});
}

inline Bytes sparseDds()
{
    DdsHeader h;
    h.width = h.height = SPARSE_SIDE;
    h.fourCC = fourCCOf("DXT1");
    h.pixelFlags = 4;  // the FourCC names the format
    return toBytes(ddsHeader(h));
}

// BC5 blocks, one level, the level index pointing into the hole.
inline Bytes sparseKtx2()
{
    const uint64_t level = uint64_t(SPARSE_SIDE / 4) * (SPARSE_SIDE / 4) * 16;
    Bytes head(KTX2_IDENTIFIER, KTX2_IDENTIFIER + sizeof KTX2_IDENTIFIER);
    for (uint32_t field : {VK_FORMAT_BC5_UNORM_BLOCK, 1u, SPARSE_SIDE, SPARSE_SIDE, 0u, 0u, 1u, 1u, 0u})
        head = join({head, le32(field)});
    head = join({head, le32(104), le32(44), le32(0), le32(0), Bytes(16, 0)});
    for (uint64_t field : {uint64_t(200), level, level}) head = join({head, le32(uint32_t(field)), le32(uint32_t(field >> 32))});
    return head;
}

// Run-length grey: the hole's zeros are packets enough.
inline Bytes sparseTga()
{
    return join({{0, 0, 11}, le16(0), le16(0), {0}, le16(0), le16(0), le16(SPARSE_SIDE), le16(SPARSE_SIDE), {8, 0x20}});
}

// RLE8 with a palette: run-length data may be short for its pixels.
inline Bytes sparseBmp()
{
    const uint32_t pixelsAt = 14 + 40 + 1024;
    return join({toBytes("BM"), le32(0), le32(0), le32(pixelsAt), le32(40), le32(SPARSE_SIDE), le32(SPARSE_SIDE),
                 le16(1), le16(8), le32(1), le32(0), le32(2835), le32(2835), le32(256), le32(0), Bytes(1024, 0)});
}

// Three 8-bit planes.
inline Bytes sparsePcx()
{
    Bytes head = join({{10, 5, 1, 8}, le16(0), le16(0), le16(SPARSE_SIDE - 1), le16(SPARSE_SIDE - 1)});
    head.resize(128, 0);
    head[65] = 3;
    putU16le(&head[66], uint16_t(SPARSE_SIDE));
    return head;
}

// A real file's markers, its frame's sides made SPARSE_SIDE.
inline Bytes sparseJpeg(const std::string& file)
{
    Bytes bytes = toBytes(file);
    for (size_t at = 2; at + 9 < bytes.size();) {
        const unsigned marker = bytes[at + 1], length = unsigned(bytes[at + 2]) << 8 | bytes[at + 3];
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            for (size_t side : {at + 5, at + 7}) {
                bytes[side] = uint8_t(SPARSE_SIDE >> 8);
                bytes[side + 1] = uint8_t(SPARSE_SIDE & 0xFF);
            }
            break;
        }
        at += 2 + length;
    }
    return bytes;
}

inline std::vector<SparseHead> sparseHeads(const std::string& jpegFile)
{
    return {{".png", sparsePng()}, {".dds", sparseDds()}, {".ktx2", sparseKtx2()}, {".tga", sparseTga()},
            {".bmp", sparseBmp()}, {".pcx", sparsePcx()}, {".jpg", sparseJpeg(jpegFile)}};
}
