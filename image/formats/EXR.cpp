// OpenEXR files through the OpenEXR library, from the file's bytes in
// memory. The header is walked here first, never trusting it: its data
// window is held to the pixel limit, and its chunk count to what the file
// can hold, before the library allocates anything for the picture. The
// library then decodes a band of rows at a time into float samples, which
// the sink takes a row at a time. Its exceptions end at this file's edge,
// as a refusal with the library's words.
#include "image/formats/EXR.h"

#include <climits>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <ImathBox.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfThreading.h>

#include "bytes/ByteOrder.h"
#include "image/formats/Decoding.h"
#include "image/formats/PixelSink.h"

namespace {

constexpr uint8_t MAGIC[] = {0x76, 0x2f, 0x31, 0x01};
constexpr size_t PREAMBLE_BYTES = 8;  // magic, then version and flags
constexpr uint32_t LONG_NAMES = 0x400, NOT_AN_IMAGE = 0x800, MULTI_PART = 0x1000;



// What the header says of the picture's size.
struct ExrSides {
    int xMin = 0, yMin = 0, width = 0, height = 0;
};

// Scan lines in one chunk, by compression; 0 for one the library judges.
int linesPerChunk(uint8_t compression)
{
    static const int LINES[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};  // NONE, RLE, ZIPS, ZIP, PIZ, PXR24, B44, B44A, DWAA, DWAB
    return compression < sizeof LINES / sizeof LINES[0] ? LINES[compression] : 0;
}

// Reads the header's attributes up to its end. `pastHead` is set when the
// bytes run out before the file does: the decode then judges the file.
class HeaderWalk {
public:
    HeaderWalk(const uint8_t* data, size_t size, uint64_t fileSize) : data_(data), size_(size), fileSize_(fileSize) {}

    // The refusal the header earns before any pixel, with `admit` judging the sides.
    template <typename Admit>
    LoadResult judge(ExrSides& sides, Admit admit)
    {
        if (fileSize_ < PREAMBLE_BYTES || std::memcmp(data_, MAGIC, sizeof MAGIC) != 0)
            return LoadResult::damaged("not an OpenEXR file (no OpenEXR magic number)");
        const uint32_t version = u32le(data_ + 4);
        if (version & MULTI_PART) return LoadResult::unsupported("multi-part OpenEXR files are not supported");
        if (version & NOT_AN_IMAGE) return LoadResult::unsupported("deep OpenEXR files are not supported");
        const size_t longestName = version & LONG_NAMES ? 255 : 31;
        size_t at = PREAMBLE_BYTES;
        bool window = false, tiled = false;
        uint8_t compression = 0;
        uint32_t tileWidth = 0, tileHeight = 0;
        int32_t box[4] = {};
        for (;;) {
            std::string name, type;
            if (!text(at, longestName, name)) return cut();
            if (name.empty()) break;
            if (!text(at, longestName, type)) return cut();
            if (size_ - at < 4) return cut();
            const uint32_t length = u32le(data_ + at);
            at += 4;
            if (length > size_ - at) return cut();
            const uint8_t* value = data_ + at;
            if (name == "dataWindow" && type == "box2i" && length == 16) {
                for (int i = 0; i < 4; ++i) box[i] = int32_t(u32le(value + 4 * i));
                window = true;
            } else if (name == "compression" && length == 1) {
                compression = value[0];
            } else if (name == "tiles" && type == "tiledesc" && length == 9) {
                tiled = true;
                tileWidth = u32le(value);
                tileHeight = u32le(value + 4);
            }
            at += length;
        }
        if (!window) return LoadResult::damaged("the OpenEXR header has no data window");
        const int64_t width = int64_t(box[2]) - box[0] + 1, height = int64_t(box[3]) - box[1] + 1;
        if (width < 1 || height < 1) return LoadResult::damaged("the OpenEXR data window is empty");
        if (width > INT_MAX || height > INT_MAX) return LoadResult::tooLarge("the picture is too large to hold");
        sides = {box[0], box[1], int(width), int(height)};
        if (LoadResult admitted = admit(sides.width, sides.height); !admitted) return admitted;
        // Each chunk of level 0 has its 8-byte offset in the file.
        int64_t chunks = 0;
        if (tiled && tileWidth > 0 && tileHeight > 0)
            chunks = (width + tileWidth - 1) / tileWidth * ((height + tileHeight - 1) / tileHeight);
        else if (!tiled && linesPerChunk(compression) > 0)
            chunks = (height + linesPerChunk(compression) - 1) / linesPerChunk(compression);
        if (chunks > int64_t(fileSize_ / 8))
            return LoadResult::damaged("the header claims more rows than the file can hold");
        return LoadResult();
    }

    bool pastHead() const { return pastHead_; }

private:
    // A NUL-terminated name of at most `longest` characters.
    bool text(size_t& at, size_t longest, std::string& out)
    {
        const size_t room = size_ - at;
        const void* end = std::memchr(data_ + at, 0, room < longest + 1 ? room : longest + 1);
        if (!end) {
            tooLongName_ = room > longest;
            return false;
        }
        out.assign(reinterpret_cast<const char*>(data_ + at), static_cast<const uint8_t*>(end) - (data_ + at));
        at += out.size() + 1;
        return true;
    }

    LoadResult cut()
    {
        if (tooLongName_) return LoadResult::damaged("the OpenEXR header has a name too long");
        if (size_ < fileSize_) {
            pastHead_ = true;
            return LoadResult();
        }
        return LoadResult::damaged("the OpenEXR header is cut short");
    }

    const uint8_t* data_;
    size_t size_;
    uint64_t fileSize_;
    bool pastHead_ = false;
    bool tooLongName_ = false;
};

// The file's bytes as the library's input stream.
class MemoryStream : public Imf::IStream {
public:
    MemoryStream(const uint8_t* data, size_t size)
        : Imf::IStream(""), data_(reinterpret_cast<const char*>(data)), size_(size)
    {}
    bool isMemoryMapped() const override { return true; }
    bool read(char c[], int n) override
    {
        std::memcpy(c, take(n), size_t(n));
        return position_ < size_;
    }
    char* readMemoryMapped(int n) override { return const_cast<char*>(take(n)); }
    uint64_t tellg() override { return position_; }
    void seekg(uint64_t position) override { position_ = position; }

private:
    const char* take(int n)
    {
        if (n < 0 || position_ > size_ || uint64_t(n) > size_ - position_) throw std::runtime_error("the file ends too soon");
        const char* at = data_ + position_;
        position_ += uint64_t(n);
        return at;
    }

    const char* data_;
    uint64_t size_;
    uint64_t position_ = 0;
};

// The channels read, in the order of the decoded pixel.
struct Layout {
    std::vector<std::string> channels;
    PixelFormat format = FORMAT_NONE;
};

std::string channelNames(const Imf::ChannelList& list)
{
    std::string names;
    for (auto channel = list.begin(); channel != list.end(); ++channel)
        names += std::string(names.empty() ? "" : ", ") + channel.name();
    return names.empty() ? "none" : names;
}

LoadResult chooseLayout(const Imf::ChannelList& list, const PixelSink& sink, Layout& layout)
{
    const auto has = [&](const char* name) { return list.findChannel(name) != nullptr; };
    const bool alpha = has("A") && sink.channelReading() == ChannelReading::EACH_CHANNEL;
    if (has("R") && has("G") && has("B")) {
        const bool bgr = sink.order() == BGR_ORDER;
        layout.channels = {bgr ? "B" : "R", "G", bgr ? "R" : "B"};
        layout.format = alpha ? FORMAT_RGBA32F : FORMAT_RGB32F;
    } else if (has("Y")) {
        layout.channels = {"Y"};
        layout.format = alpha ? FORMAT_IA32F : FORMAT_I32F;
    } else {
        return LoadResult::unsupported("has no R, G and B or Y channels (it has " + channelNames(list) + ")");
    }
    if (alpha) layout.channels.push_back("A");
    for (const std::string& name : layout.channels) {
        const Imf::Channel* channel = list.findChannel(name);
        if (channel->xSampling != 1 || channel->ySampling != 1)
            return LoadResult::unsupported("subsampled OpenEXR channels are not supported");
    }
    return LoadResult();
}

// The library's words, with the stream's empty name put as "the file".
std::string libraryWords(const char* what)
{
    std::string words = what;
    const std::string unnamed = "image file \"\"";
    for (size_t at; (at = words.find(unnamed)) != std::string::npos;) words.replace(at, unnamed.size(), "the file");
    return "OpenEXR: " + words;
}

// A band is the most lines a chunk holds (DWAB's 256), so the library's
// threads decode its chunks side by side, unless the rows are so long
// that fewer make the band's bytes.
constexpr int BAND_ROWS = 256;
constexpr size_t BAND_BYTES = size_t(16) << 20;

int bandRows(size_t rowBytes)
{
    const size_t fit = BAND_BYTES / rowBytes;
    return fit < 1 ? 1 : fit > size_t(BAND_ROWS) ? BAND_ROWS : int(fit);
}

// Level 0, a band of rows at a time through a buffer of float samples;
// uint samples are read in place and made floats after.
LoadResult decodeRows(Imf::InputFile& file, const ExrSides& sides, PixelSink& sink)
{
    const IMATH_NAMESPACE::Box2i& window = file.header().dataWindow();
    if (window.min.x != sides.xMin || window.min.y != sides.yMin || window.max.x - sides.xMin + 1 != sides.width ||
        window.max.y - sides.yMin + 1 != sides.height)
        return LoadResult::damaged("the OpenEXR header has two data windows");
    Layout layout;
    const Imf::ChannelList& list = file.header().channels();
    if (LoadResult chosen = chooseLayout(list, sink, layout); !chosen) return chosen;
    const size_t channels = layout.channels.size();
    const size_t rowSamples = size_t(sides.width) * channels;
    const int rowsABand = bandRows(rowSamples * sizeof(float));
    std::vector<float> band;
    try {
        band.resize(rowSamples * size_t(rowsABand));
    } catch (const std::bad_alloc&) {
        return LoadResult::outOfMemory();
    }
    if (LoadResult begun = sink.beginRows(sides.width, sides.height, layout.format); !begun) return begun;
    std::vector<bool> unsignedChannel(channels);
    for (size_t c = 0; c < channels; ++c) unsignedChannel[c] = list.findChannel(layout.channels[c])->type == Imf::UINT;
    for (int top = 0; top < sides.height; top += rowsABand) {
        const int rows = sides.height - top < rowsABand ? sides.height - top : rowsABand;
        Imf::FrameBuffer frame;
        for (size_t c = 0; c < channels; ++c)
            frame.insert(layout.channels[c],
                         Imf::Slice::Make(unsignedChannel[c] ? Imf::UINT : Imf::FLOAT, band.data() + c,
                                          IMATH_NAMESPACE::V2i(sides.xMin, sides.yMin + top), int64_t(sides.width), int64_t(rows),
                                          sizeof(float) * channels, sizeof(float) * rowSamples));
        file.setFrameBuffer(frame);
        file.readPixels(sides.yMin + top, sides.yMin + top + rows - 1);
        for (int y = 0; y < rows; ++y) {
            float* row = band.data() + rowSamples * size_t(y);
            for (size_t c = 0; c < channels; ++c) {
                if (!unsignedChannel[c]) continue;
                for (size_t i = c; i < rowSamples; i += channels) {
                    uint32_t v;
                    std::memcpy(&v, row + i, 4);
                    row[i] = float(v / 4294967295.0);
                }
            }
            std::memcpy(sink.rowToFill(top + y), row, rowSamples * sizeof(float));
            sink.rowFilled(top + y);
        }
    }
    return LoadResult();
}

}  // namespace

LoadResult checkEXRHeader(const FileHead& head, const PixelLimit& limit)
{
    HeaderWalk walk(head.bytes, head.size, head.fileSize);
    ExrSides sides;
    return walk.judge(sides, [&](int width, int height) { return admitPixels(width, height, limit); });
}

LoadResult readEXR(const uint8_t* data, size_t size, PixelSink& sink)
{
    HeaderWalk walk(data, size, size);
    ExrSides sides;
    if (LoadResult judged = walk.judge(sides, [&](int width, int height) { return sink.admits(width, height); });
        !judged)
        return judged;
    // The library decodes a band's chunks on its own threads, one a core,
    // shared by every file the process reads.
    static std::once_flag threads;
    std::call_once(threads, [] { Imf::setGlobalThreadCount(int(std::thread::hardware_concurrency())); });
    try {
        MemoryStream stream(data, size);
        Imf::InputFile file(stream);
        return decodeRows(file, sides, sink);
    } catch (const std::bad_alloc&) {
        return LoadResult::outOfMemory();
    } catch (const std::exception& error) {
        return LoadResult::damaged(libraryWords(error.what()));
    }
}
