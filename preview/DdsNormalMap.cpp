/*
 * Tests the header, then the format, then whether the view is readable, so a file of another
 * format is refused for that reason first.
 */
#include "preview/DdsNormalMap.h"

#include "containers/DdsView.h"

LoadResult describeDdsNormalMap(const uint8_t* data, size_t size, NormalMapFile& file)
{
    const DdsView view = parseDds(data, size);
    if (!view.headerRead()) return view.status;
    if (view.layout.format != FORMAT_ATI2 || view.layout.source != DdsSource::COPY)
        return LoadResult::unsupported("not a 3Dc file: the DDS header names another pixel format");
    if (!view.readable()) return view.status;
    // Plain "ATI2" files (ATI's tools, bumpweld's default) are Y first.
    file.halves = view.blockOrder.value_or(BlockOrder::Y_FIRST);
    // Clears a direction left by an earlier file in the same record.
    file.yDirection.reset();
    return LoadResult();
}
