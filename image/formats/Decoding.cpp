/*
 * Runs a reader over a file's bytes into a plain sink, whose finish gets the reader's result even
 * when it failed.
 */
#include "image/formats/Decoding.h"

#include "image/formats/PixelSink.h"
#include "system/FileBytes.h"

LoadResult finishDecoding(Image& image, LoadResult result)
{
    // Pixels the record does not own stay attached.
    if (!result && image.ownsPixels) image.replacePixels(nullptr);
    return result;
}

bool loadWithReader(Image& image, Reader read, const char* fileName, ChannelOrder order, Levels levels)
{
    FileByteBuffer bytes;
    if (!readFileBytes(fileName, bytes)) return false;
    PlainPixelSink sink(image, order, levels);
    return bool(sink.finish(read(bytes.data(), bytes.size(), sink)));
}
