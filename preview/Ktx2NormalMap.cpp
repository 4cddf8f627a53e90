/*
 * Refuses a KTX2 file on its header, its format or an unreadable view before writing to `file`, so
 * a refusal leaves the record as it was.
 */
#include "preview/Ktx2NormalMap.h"

#include "containers/Ktx2View.h"

LoadResult describeKtx2NormalMap(const uint8_t* data, size_t size, NormalMapFile& file)
{
    const Ktx2View view = parseKtx2(data, size);
    if (!view.headerRead) return view.status;
    if (view.vkFormat != VK_FORMAT_BC5_UNORM_BLOCK)
        return LoadResult::unsupported("not a 3Dc file: the KTX2 header names another format");
    if (!view.readable()) return view.status;
    // BC5 fixes red, X, in the first half of each block.
    file.halves = BlockOrder::X_FIRST;
    // Stays empty when the file states neither direction.
    file.yDirection.reset();
    if (view.normalY == Ktx2NormalY::DOWN) file.yDirection = YDirection::DOWN;
    if (view.normalY == Ktx2NormalY::UP) file.yDirection = YDirection::UP;
    return LoadResult();
}
