/*
 * Plans a KTX2 file completely before any block exists, then fills and writes it. The constructor
 * fixes every size and offset and builds the bytes ahead of the levels; reserve() allocates the
 * level buffer, take() copies blocks to their planned places, and writeTo() sends the head and the
 * buffer one after the other. A refusal found while planning is kept and handed back by reserve()
 * and writeTo().
 */
#include "containers/Ktx2File.h"

#include <cstring>
#include <map>
#include <new>

#include "bytes/ByteOrder.h"
#include "containers/Ktx2DataFormat.h"
#include "image/Geometry.h"

namespace {

constexpr uint32_t ONE_BYTE_TYPE = 1;  // blocks are written as bytes
constexpr uint32_t FLAT = 0, NOT_AN_ARRAY = 0, ONE_FACE = 1, NO_SUPERCOMPRESSION = 0;
constexpr uint64_t BLOCK_BYTES = 16;
// Levels begin on a multiple of both the block size and 4.
constexpr uint64_t LEVEL_ALIGNMENT = 16;
constexpr size_t KEY_VALUE_ALIGNMENT = 4;
// Rows run down the picture from its top, columns right from its left.
constexpr const char* TOP_ROW_FIRST = "rd";

// Multiples of the alignment, zero included, stay as they are; 197 aligned to 16 gives 212 / 16 =
// 13, so 208.
uint64_t alignedUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

class HeadBytes {
public:
    void u32(uint32_t value)
    {
        uint8_t word[4];
        putU32le(word, value);
        bytes.insert(bytes.end(), word, word + 4);
    }
    void u64(uint64_t value)
    {
        uint8_t word[8];
        putU64le(word, value);
        bytes.insert(bytes.end(), word, word + 8);
    }
    void raw(const void* data, size_t size)
    {
        const uint8_t* from = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), from, from + size);
    }
    // A size below the present one would cut bytes off, so callers pass a size at or past the end.
    void zerosUpTo(uint64_t size) { bytes.resize(size_t(size), 0); }

    std::vector<uint8_t> bytes;
};

// The entries, sorted by key as the file wants them: each a length, the
// key and value with their NULs, padded to 4 bytes.
std::vector<uint8_t> keyValueData(const std::map<std::string, std::string>& entries)
{
    HeadBytes data;
    for (const auto& [key, value] : entries) {
        // The length leaves out itself and the padding. A 9-letter key with the value "up" states
        // 10 + 3 = 13, takes 17 bytes with the length word, and is padded to 20.
        data.u32(uint32_t(key.size() + 1 + value.size() + 1));
        data.raw(key.c_str(), key.size() + 1);
        data.raw(value.c_str(), value.size() + 1);
        data.zerosUpTo(alignedUp(data.bytes.size(), KEY_VALUE_ALIGNMENT));
    }
    return data.bytes;
}

}  // namespace

Ktx2Bc5File::Ktx2Bc5File(int width, int height, int levelCount, GreenDirection green, const std::string& writer)
    : levelCount_(levelCount)
{
    // The sides are tested before mipLevelCount sees them, and the level count before it indexes
    // the fixed arrays.
    if (width < 1 || height < 1 || levelCount < 1 || levelCount > mipLevelCount(width, height)) {
        planned_ = Status::refused("no KTX2 file has " + std::to_string(levelCount) + " levels of " +
                                   std::to_string(width) + " x " + std::to_string(height));
        levelCount_ = 0;
        return;
    }
    // Level 0 is the largest and the last in the file.
    for (int level = 0; level < levelCount; ++level)
        levelSize_[level] = uint64_t(blocksAcross(levelSide(width, level))) *
                            uint64_t(blocksAcross(levelSide(height, level))) * BLOCK_BYTES;
    // An 8 x 8 file of 4 levels has sizes 64, 16, 16 and 16, so levels 3, 2, 1 and 0 start at 0,
    // 16, 32 and 48, 112 bytes in all.
    for (int level = levelCount - 1; level >= 0; --level) {
        levelStart_[level] = levelBytes_;
        levelBytes_ += levelSize_[level];  // whole blocks: every level stays aligned
    }

    const std::vector<uint8_t> keyValues = keyValueData({
        {KTX2_NORMAL_Y_KEY, green == GREEN_DOWN ? "down" : "up"},
        {KTX2_ORIENTATION_KEY, TOP_ROW_FIRST},
        {KTX2_WRITER_KEY, writer},
    });
    const uint64_t descriptorOffset = KTX2_HEADER_SIZE + uint64_t(levelCount) * KTX2_LEVEL_ENTRY_SIZE;
    const uint64_t keyValueOffset = descriptorOffset + BC5_DATA_FORMAT_DESCRIPTOR_SIZE;
    firstLevelOffset_ = alignedUp(keyValueOffset + keyValues.size(), LEVEL_ALIGNMENT);

    HeadBytes head;
    head.raw(KTX2_IDENTIFIER, sizeof KTX2_IDENTIFIER);
    // The order of these fields is the format's own, and parseKtx2Header reads them back in the
    // same order.
    for (const uint32_t field : {VK_FORMAT_BC5_UNORM_BLOCK, ONE_BYTE_TYPE, uint32_t(width), uint32_t(height), FLAT,
                                 NOT_AN_ARRAY, ONE_FACE, uint32_t(levelCount), NO_SUPERCOMPRESSION})
        head.u32(field);
    head.u32(uint32_t(descriptorOffset));
    head.u32(uint32_t(BC5_DATA_FORMAT_DESCRIPTOR_SIZE));
    head.u32(uint32_t(keyValueOffset));
    head.u32(uint32_t(keyValues.size()));
    head.u64(0);  // no global data: its offset and length
    head.u64(0);
    // The index runs from level 0 up although the data lies the other way round, so its offsets
    // fall from entry to entry.
    for (int level = 0; level < levelCount; ++level) {
        head.u64(levelOffset(level));
        head.u64(levelSize_[level]);
        head.u64(levelSize_[level]);  // as long uncompressed
    }
    uint8_t descriptor[BC5_DATA_FORMAT_DESCRIPTOR_SIZE];
    writeBc5DataFormatDescriptor(descriptor);
    // Descriptor, then key/value data: the offsets already written above assume this order.
    head.raw(descriptor, sizeof descriptor);
    head.raw(keyValues.data(), keyValues.size());
    // Makes the head exactly firstLevelOffset_ bytes long, which is what lets writeTo() append the
    // levels without seeking.
    head.zerosUpTo(firstLevelOffset_);
    head_ = std::move(head.bytes);
}

Status Ktx2Bc5File::reserve()
{
    if (!planned_) return planned_;
    // Matters where size_t is narrower than 64 bits: the cast below would otherwise shorten the
    // size.
    if (levelBytes_ > SIZE_MAX) return Status::outOfMemory();
    try {
        levels_.resize(size_t(levelBytes_));
    } catch (const std::bad_alloc&) {
        return Status::outOfMemory();
    }
    return Status();
}

bool Ktx2Bc5File::take(int level, const uint8_t* blocks, size_t bytes)
{
    if (levels_.size() != levelBytes_ || levelBytes_ == 0 || level < 0 || level >= levelCount_) return false;
    // Moves on only from a full level to the very next one, so levels cannot be skipped or
    // revisited.
    if (level == filling_ + 1 && taken_ == levelSize_[filling_]) {
        filling_ = level;
        taken_ = 0;
    }
    if (level != filling_ || bytes > levelSize_[level] - taken_) return false;
    std::memcpy(levels_.data() + levelStart_[level] + taken_, blocks, bytes);
    taken_ += bytes;
    return true;
}

Status Ktx2Bc5File::writeTo(ByteSink& writer) const
{
    if (!planned_) return planned_;
    // The last level being full proves the earlier ones are, since take() leaves a level only once
    // it is full.
    const bool whole = levelBytes_ > 0 && levels_.size() == levelBytes_ && filling_ == levelCount_ - 1 &&
                       taken_ == levelSize_[filling_];
    if (!whole) return Status::refused("the KTX2 file's levels are not all made");
    if (!writer.write(head_.data(), head_.size()) || !writer.write(levels_.data(), levels_.size()))
        return writer.status();
    return Status();
}
