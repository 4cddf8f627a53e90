// A KTX2 file of 3Dc (BC5) normal-map blocks with its mip levels. The
// layout comes from the sides alone; the blocks are taken as the 3Dc chain
// hands them over (level 0 first, each level's block rows top first) and
// the file is written whole at the end: it keeps level 0 last, and standard
// output (-o -) cannot seek back. So every block is held until then, about
// 1.33 bytes for each pixel of level 0 (a 4096 x 4096 map: 22.4 MB).
//
// The file says what the bytes are: Vulkan's BC5 UNORM, whose blocks hold
// red (X) in their first 8 bytes and green (Y) in their last, so the blocks
// taken must be made in that order (BlockOrder::X_FIRST); rows run top
// first ("rd"); which way the normals' +Y points goes in a key of its own
// (KTX2_NORMAL_Y_KEY); and the writer is named in KTXwriter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "containers/Ktx2View.h"
#include "image/ImageSettings.h"
#include "system/ByteSink.h"
#include "system/FileBytes.h"
#include "system/Status.h"

class Ktx2Bc5File {
public:
    // A file of width x height with `levelCount` levels (1 to the whole
    // chain), +Y of the normals as `green` says, written by `writer` (the
    // program's name and version, "bumpweld 1.1.0").
    Ktx2Bc5File(int width, int height, int levelCount, GreenDirection green, const std::string& writer);

    // Makes room for every level's blocks. Refused for sides below 1 or a
    // level count past the chain's; out of memory when the room cannot be had.
    Status reserve();
    // Takes the next `bytes` of blocks of `level`, in the order the chain
    // hands them over. False (and nothing taken) before reserve(), for a
    // level out of turn, or for blocks past the end of their level.
    bool take(int level, const uint8_t* blocks, size_t bytes);
    // Writes the whole file; refused until every level is full.
    Status writeTo(ByteSink& sink) const;

    uint64_t fileSize() const { return firstLevelOffset_ + levelBytes_; }
    // Where a level's blocks begin in the file, and how many bytes they take.
    uint64_t levelOffset(int level) const { return firstLevelOffset_ + levelStart_[level]; }
    uint64_t levelSize(int level) const { return levelSize_[level]; }

private:
    Status planned_;             // why no file has these sides and levels; success when one has
    std::vector<uint8_t> head_;  // header, level index, descriptor, key/value data, padding
    int levelCount_ = 0;
    uint64_t levelStart_[KTX2_MOST_LEVELS] = {};  // within the levels, which the file keeps smallest first
    uint64_t levelSize_[KTX2_MOST_LEVELS] = {};
    uint64_t levelBytes_ = 0, firstLevelOffset_ = 0;
    FileByteBuffer levels_;
    int filling_ = 0;     // the level being taken, or the last one taken
    uint64_t taken_ = 0;  // bytes of it taken so far
};
