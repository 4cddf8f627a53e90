#include "tests/CorpusExpectations.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <fstream>
#include <map>
#include <vector>

namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The number that ends just before `at`, or -1.
// 64 bits wherever the tests run: damaged headers are described with numbers
// beyond a 32-bit long (Windows), and longer runs of digits are capped.
long long numberEndingAt(const std::string& text, size_t at)
{
    size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
    if (start == at) return -1;
    return at - start > 18 ? LLONG_MAX : std::stoll(text.substr(start, at - start));
}

// The number in front of the first `unit` (such as "-bit"), or -1.
long long numberBefore(const std::string& text, const char* unit, size_t from = 0)
{
    const size_t at = text.find(unit, from);
    return at == std::string::npos ? -1 : numberEndingAt(text, at);
}

int bitsOf(const std::string& description)
{
    const long long bits = numberBefore(description, "-bit");
    return bits > INT_MAX ? INT_MAX : int(bits);
}

// The hexadecimal word after `label` (such as " G"), from `from` on.
std::string hexAfter(const std::string& text, const std::string& label, size_t from)
{
    const size_t at = text.find(label, from);
    if (at == std::string::npos) return "";
    const size_t start = at + label.size();
    return text.substr(start, text.find_first_not_of("0123456789abcdef", start) - start);
}

std::vector<uint8_t> headBytes(const std::string& path, size_t count)
{
    std::ifstream in(corpusRoot() + "/" + path, std::ios::binary);
    std::vector<uint8_t> bytes(count, 0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(count));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

uint32_t u32At(const std::vector<uint8_t>& b, size_t offset)
{
    if (offset + 4 > b.size()) return 0;
    return uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16 |
           uint32_t(b[offset + 3]) << 24;
}

// The masks of an uncompressed DDS description ("masks Rff0000 Gff00 ..."),
// red, green, blue, alpha; false when it names none.
bool ddsMasks(const std::string& d, uint64_t masks[4])
{
    const size_t at = d.find("masks R");
    if (at == std::string::npos) return false;
    const char* labels[4] = {"R", " G", " B", " A"};
    for (int i = 0; i < 4; ++i) masks[i] = std::stoull("0" + hexAfter(d, labels[i], at), nullptr, 16);
    return true;
}

// DDS: every block format but BC6H, BC7 and swizzled RXGB; the DX10 formats
// of 8-bit, 16-bit grey, packed and float channels, and the Direct3D float
// codes; uncompressed grey, alpha-only and colour pixels whose masks fit
// their bits. Cube maps, volumes and arrays are not taken.
bool ddsReaderTakes(const std::string& d)
{
    if (has(d, "cubemap") || has(d, "3-D") || has(d, "array size 6")) return false;
    for (const char* blocks : {"DDS DXT1/BC1", "DDS DXT2", "DDS DXT3/BC2", "DDS DXT4", "DDS DXT5/BC3", "DDS ATI1/BC4",
                               "DDS ATI2/BC5", "DDS BC4U", "DDS BC4S", "DDS BC5U", "DDS BC5S"})
        if (has(d, blocks)) return true;
    // Direct3D's float formats, 111 (R16F) to 116 (A32B32G32R32F).
    for (int code = 111; code <= 116; ++code)
        if (has(d, ("(numeric FourCC " + std::to_string(code) + ")").c_str())) return true;
    if (has(d, "DDS DX10 ")) {
        for (const char* dxgi : {"BC1_", "BC2_", "BC3_", "BC4_", "BC5_", "R8G8B8A8_UNORM", "B8G8R8A8_UNORM",
                                 "B8G8R8X8_UNORM", "R8_UNORM", "A8_UNORM", "R8G8_UNORM", "R16_UNORM", "R16G16_UNORM",
                                 "R10G10B10A2_UNORM", "B5G6R5_UNORM", "B5G5R5A1_UNORM", "B4G4R4A4_UNORM", "R16_FLOAT",
                                 "R16G16_FLOAT", "R16G16B16A16_FLOAT", "R32_FLOAT", "R32G32_FLOAT", "R32G32B32_FLOAT",
                                 "R32G32B32A32_FLOAT"})
            if (has(d, (std::string("DDS DX10 ") + dxgi).c_str())) return true;
        return false;
    }
    if (!has(d, "DDS uncompressed")) return false;
    for (const char* kind : {"bump/signed", "YUV", "palette"})
        if (has(d, kind)) return false;
    uint64_t masks[4];
    const int bits = bitsOf(d);
    if (!ddsMasks(d, masks) || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return false;
    const uint64_t fits = (uint64_t(1) << bits) - 1;
    for (int i = 0; i < 3; ++i)
        if (masks[i] > fits) return false;
    if (has(d, "luminance")) return masks[0] != 0;
    if (has(d, "alpha-only")) return masks[3] != 0;
    return masks[0] | masks[1] | masks[2] || bits >= 16;  // masks left unset: the writer's own layouts
}

// TGA: true colour of 15, 16, 24 or 32 bits, grey of 8 bits or grey with
// alpha of 16, and 8- or 16-bit indices into a map of 15-, 16-, 24- or 32-bit
// entries.
bool tgaReaderTakes(const std::string& d)
{
    const int bits = bitsOf(d);
    if (has(d, "true-colour")) return bits == 15 || bits == 16 || bits == 24 || bits == 32;
    if (has(d, "greyscale")) return bits == 8 || bits == 16;
    if (!has(d, "colour-mapped") || (bits != 8 && bits != 16)) return false;
    const size_t map = d.find("colour map ");
    if (map == std::string::npos) return false;
    const long long entryBits = numberBefore(d, "-bit", d.find(" x ", map));
    return entryBits == 15 || entryBits == 16 || entryBits == 24 || entryBits == 32;
}

// Bit-field masks that place a channel each: red, green and blue present,
// each a run of bits within the pixel, none sharing a bit.
bool usableMasks(const uint32_t masks[4], int bits)
{
    uint32_t seen = 0;
    for (int i = 0; i < 4; ++i) {
        const uint64_t m = masks[i];
        if (m == 0 && i < 3) return false;
        const uint64_t run = m == 0 ? 0 : m / (m & (~m + 1));
        if ((run & (run + 1)) != 0 || (seen & m) != 0 || (bits == 16 && m > 0xFFFF)) return false;
        seen |= uint32_t(m);
    }
    return true;
}

// BMP: Windows information headers of 40 bytes and longer, OS/2 headers of
// 12, 16 and 64 bytes; indices of 1, 2, 4 and 8 bits into at most 256
// palette entries, stored or (8 and 4 bits) run-length coded; 24 bits
// stored; 16 and 32 bits stored or with bit-field masks that place each
// channel.
bool bmpReaderTakes(const CorpusEntry& entry)
{
    const std::string& d = entry.description;
    bool knownHeader = false;
    for (const char* header : {"BMP v3 INFO", "BMP v4", "BMP v5", "BMP v3 +RGB masks", "BMP v3 +RGBA masks",
                               "BMP OS/2 v1 (CORE)", "BMP OS/2 v2"})
        knownHeader = knownHeader || d.rfind(header, 0) == 0;
    if (!knownHeader) return false;
    const bool uncompressed = has(d, "-bit uncompressed");
    const int bits = bitsOf(d);
    switch (bits) {
    case 1:
    case 2:
    case 4:
    case 8:
        if (numberBefore(d, " palette entries") > 256) return false;
        return uncompressed || (bits == 8 && has(d, "-bit RLE8 ")) || (bits == 4 && has(d, "-bit RLE4 "));
    case 24: return uncompressed;
    case 16:
    case 32: {
        if (uncompressed) return true;
        if (!has(d, "BITFIELDS")) return false;
        // The masks follow the 40-byte part of the information header.
        const std::vector<uint8_t> head = headBytes(entry.path, 70);
        const bool alphaMask = has(d, "ALPHABITFIELDS") || u32At(head, 14) >= 56;
        const uint32_t masks[4] = {u32At(head, 54), u32At(head, 58), u32At(head, 62), alphaMask ? u32At(head, 66) : 0};
        return usableMasks(masks, bits);
    }
    default: return false;
    }
}

// PCX: 8-bit samples in one, three or four planes; 1, 2 or 4 bits in one
// plane; 1 bit in three or four planes.
bool pcxReaderTakes(const std::string& d)
{
    for (const char* layout :
         {" 8-bit x 1 plane(s)", " 8-bit x 3 plane(s)", " 8-bit x 4 plane(s)", " 1-bit x 1 plane(s)",
          " 2-bit x 1 plane(s)", " 4-bit x 1 plane(s)", " 1-bit x 3 plane(s)", " 1-bit x 4 plane(s)"})
        if (has(d, layout)) return true;
    return false;
}

// JPEG: what libjpeg's 8-bit build decodes: 8-bit samples of the DCT
// processes, Huffman or arithmetic coded, with 1, 3 or 4 components.
bool jpegReaderTakes(const std::string& d)
{
    if (has(d, "lossless") || has(d, "(no SOF found)") || bitsOf(d) != 8) return false;
    for (const char* colours : {"-bit greyscale", "-bit YCbCr", "-bit RGB", "-bit CMYK", "-bit YCCK"})
        if (has(d, colours)) return true;
    return false;
}

bool readerTakes(const CorpusEntry& entry)
{
    const std::string& f = entry.format;
    if (f == "dds") return ddsReaderTakes(entry.description);
    if (f == "tga") return tgaReaderTakes(entry.description);
    if (f == "bmp") return bmpReaderTakes(entry);
    if (f == "pcx") return pcxReaderTakes(entry.description);
    if (f == "jpeg") return jpegReaderTakes(entry.description);
    return f == "png";  // every colour type and bit depth
}

// Files that go against the rule for their kind, grouped by the reason.

// Damaged only where libjpeg does not look (metadata, or data that trips
// other decoders): libjpeg decodes them without a complaint.
const char* const JPEG_SOUND_TO_LIBJPEG[] = {
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/316be81dfdeeb942e904feb3a77f4f83.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/3976a754ef0aca80e84e2c403d714579.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/865db3dd2d380626f16b6f9dc6d62dba.jpg",
    "jpeg/jpeg-decoder/crashtest/multiple-0xff-before-eoi.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/4x4.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/grass.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/relax-jpeg.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/window-q0.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/window-q20.jpg",
    "jpeg/pillow/broken_exif_dpi.jpg",
    "jpeg/pillow/sugarshack_bad_mpo_header.jpg",
};
// Damaged or cut short inside the compressed data: libjpeg passes over the
// damage with a warning and the reader loads what decodes, as it is meant
// to (a cut-off JPEG loads with its missing part grey). Files of more than a
// million pixels whose scans hold less than a bit for each 8x8 block are
// refused instead, even where libjpeg would decode them.
const char* const JPEG_DECODED_PAST_DAMAGE[] = {
    "jpeg/derived-truncated/progressive3_trunc40.jpg",
    "jpeg/derived-truncated/testorig_trunc50.jpg",
    "jpeg/jpeg-decoder/crashtest/dc-predictor-overflow.jpg",
    "jpeg/jpeg-decoder/crashtest/extraneous-bytes-after-sos.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/1cbb1bb37d62c44f67374cd451643dc4.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/21ad703b38e2c350215bb92a849486f3.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/255015e07b6f9137b53b0f97d67a8aef.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/28c74d9284d9836017fd519f6932efd8.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/39f43f280b31152f1d27df3f9d189317.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/3cc4a7fc6481ea3681138da4643f3d16.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/3ef05501315073d9d4e1c6b654d99ac0.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/4838ece0d3900220d33528ee027289bc.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/5482a54657765056f1a94116a8dbffe7.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/56d4a1bb53241f7c5ed6ab531320a542.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/59d3b529c78ac722127c41ba75b3355b.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/5bc61724b33e34a6188a817f9f2f8138.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/5c67195f6993c9f8d0d32d4ffe0d8e62.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/75e4bd7544a85af6438497980b62fba5.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/7997b6b229f25315d33f5c7085e37500.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/9efd60f04cd971daa83d3131e6d6f389.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/a7326ba8f3f4559991126474dd30083d.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/b55977028a3a574336966b6536640fc9.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/ba60305ac83fe3d8ef01da1d9a0ecc79.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/c3018ebe53d0046eecb58858ca869a99.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/f6b4389c3cf0f5997b2e5a4b905aea8d.jpg",
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/fd44dc63fa7bdd12ee34fc602231ef02.jpg",
    "jpeg/jpeg-decoder/crashtest/subtract-with-overflow.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_000170,src_000000,op_flip1,pos_307,+cov.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_000202,src_000000,op_flip2,pos_178,+cov.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_000227,src_000000,op_flip2,pos_503,+cov.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_000324,src_000000,op_arith16,pos_227,val_be_-16.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_000393,src_000000,op_int32,pos_500,val_-32768,+cov.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_000961,sync_jpeg9,src_002802.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_000989,sync_jpeg9,src_001094.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_001259,sync_jpeg9,src_001469,+cov.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_001696,src_001527,op_arith8,pos_296,val_-17.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_001744,src_001635,op_arith8,pos_164,val_-28.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_001792,src_000728,op_int32,pos_227,val_be_+1000.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_002005,src_001056,op_flip2,pos_175.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_003098,src_003010,op_flip4,pos_27.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_003112,src_003036,op_arith8,pos_175,val_+13.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_003141,sync_jpeg_turbo,src_001694.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_004173,sync_jpeg_turbo,src_002577.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_004294,src_004289,op_flip2,pos_104.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_004675,src_004650,op_flip1,pos_103.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_004829,sync_jpeg_turbo_extras,src_002309.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_004851,sync_jpeg_turbo,src_003589.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_005371,src_004601,op_havoc,rep_2.jpg",
    "jpeg/jpeg-decoder/fuzz-afl/id_005745,src_005744,op_flip1,pos_97.jpg",
    "jpeg/pillow/hopper_bad_exif.jpg",
    "jpeg/pillow/junk_jpeg_header.jpg",
    "jpeg/pillow/truncated_app14.jpg",
    "jpeg/pillow/truncated_jpeg.jpg",
};

// libpng reads palette indices past the end of a short palette as black.
const char* const PNG_INDICES_PAST_THE_PALETTE[] = {
    "png/libpng-testpngs/badpal/regression-palette-8.png", "png/libpng-testpngs/badpal/small-palette-1.png",
    "png/libpng-testpngs/badpal/small-palette-2.png",      "png/libpng-testpngs/badpal/small-palette-4.png",
    "png/libpng-testpngs/badpal/small-palette-8.png",      "png/libpng-testpngs/badpal/test-palette-1.png",
    "png/libpng-testpngs/badpal/test-palette-2.png",       "png/libpng-testpngs/badpal/test-palette-4.png",
    "png/libpng-testpngs/badpal/test-palette-8.png",
};

// The damage is in ancillary chunks the reader skips or libpng drops with a
// warning (empty chunks, a text chunk that inflates without end, a profile
// with a bad checksum); the picture itself is sound.
const char* const PNG_DAMAGED_ONLY_IN_ANCILLARY_CHUNKS[] = {
    "png/libpng-testpngs/crashers/empty_ancillary_chunks.png",
    "png/pillow/png_decompression_dos.png",
    "png/pillow/unknown_compression_method.png",
};

// Wrong only in fields the reader has no use for (the planes count, the
// density, the file and image sizes); the pixels are sound, and Pillow and
// the browsers show them.
const char* const BMP_DAMAGED_ONLY_IN_UNREAD_FIELDS[] = {
    "bmp/bmpsuite/b/badbitssize.bmp", "bmp/bmpsuite/b/baddens1.bmp",  "bmp/bmpsuite/b/baddens2.bmp",
    "bmp/bmpsuite/b/badfilesize.bmp", "bmp/bmpsuite/b/badplanes.bmp",
};

// Damage that libjpeg meets as a feature it does not have (a second frame
// header of a hierarchical process): refused, as unsupported.
const char* const JPEG_DAMAGE_SEEN_AS_UNSUPPORTED[] = {
    "jpeg/jpeg-decoder/crashtest/imagetestsuite/8546907dbe574744d7fea6ca9de1de6b.jpg",
};

const std::map<std::string, Expectation>& exceptions()
{
    static const std::map<std::string, Expectation> table = [] {
        std::map<std::string, Expectation> all;
        const auto add = [&all](const auto& paths, const char* why) {
            for (const char* path : paths) all.emplace(path, Expectation{Outcome::Loads, why});
        };
        add(JPEG_SOUND_TO_LIBJPEG, "damaged only where libjpeg does not look; it decodes without a complaint");
        add(JPEG_DECODED_PAST_DAMAGE, "libjpeg passes over damaged or missing compressed data with a warning");
        add(PNG_INDICES_PAST_THE_PALETTE, "libpng reads indices past a short palette as black");
        add(PNG_DAMAGED_ONLY_IN_ANCILLARY_CHUNKS, "the damage is in ancillary chunks that are skipped or dropped");
        add(BMP_DAMAGED_ONLY_IN_UNREAD_FIELDS, "wrong only in header fields the reader does not use");
        for (const char* path : JPEG_DAMAGE_SEEN_AS_UNSUPPORTED)
            all.emplace(path, Expectation{Outcome::Refused, "libjpeg meets the damage as an unsupported process",
                                          Refusal::Unsupported});
        return all;
    }();
    return table;
}

}  // namespace

Expectation expectationFor(const CorpusEntry& entry)
{
    const auto exception = exceptions().find(entry.path);
    if (exception != exceptions().end()) return exception->second;
    const std::string& says = entry.sourceSays;
    if (says == "invalid" || says == "malformed" || says == "truncated") {
        // A damaged file of a kind the reader takes must be called damaged;
        // of another kind, it may be refused for its kind first.
        return {Outcome::Refused, "its suite calls it " + says, readerTakes(entry) ? Refusal::Damaged : Refusal::Any};
    }
    if (says == "unsupported" || says == "other-format")
        return {Outcome::Refused, "its suite calls it " + says, Refusal::Any};
    if (says == "valid" || says == "reference") {
        if (readerTakes(entry)) return {Outcome::Loads, "a valid file of a kind the reader takes"};
        return {Outcome::Refused, "a valid file of a kind the reader does not take", Refusal::Unsupported};
    }
    return {Outcome::Either, "its suite calls it " + says};
}

bool promisesReferencePixels(const CorpusEntry& entry)
{
    if (!readerTakes(entry)) return false;
    const std::string& d = entry.description;
    if (entry.format == "tga") {  // 5-bit channels are shifted, not rescaled, and 16-bit alpha is bit 15
        if (bitsOf(d) == 15 || bitsOf(d) == 16) return false;
        return !has(d, "colour-mapped") || has(d, "x 24-bit") || has(d, "x 32-bit");
    }
    if (entry.format == "dds") {
        // Alpha-only and signed layouts: references show them in other channels or ranges.
        for (const char* kind : {"alpha-only", "A8_UNORM", "SNORM", "BC4S", "BC5S", "DXT2", "DXT4"})
            if (has(d, kind)) return false;
        // Files whose reference reads more than the header says: a normal map
        // swizzled into DXT5 (rebuilt from alpha and green), and luminance with
        // alpha read as red and green.
        return !has(entry.path, "BC3n") && !has(entry.path, "DX9 R8G8_UNORM");
    }
    return entry.format == "bmp" || entry.format == "pcx";
}

int referenceTolerance(const CorpusEntry& entry)
{
    const std::string& d = entry.description;
    if (entry.format != "dds") return 0;
    for (const char* plain :
         {"R8G8B8A8", "B8G8R8A8", "B8G8R8X8", "R8_UNORM", "R8G8_UNORM", "masks Rff0000", "masks Rff "})
        if (has(d, plain)) return 0;
    // Channels of fewer or more than 8 bits scale with one rounding or another.
    if (has(d, "DDS uncompressed") || has(d, "DDS DX10 R") || has(d, "DDS DX10 B")) return 1;
    return 3;  // interpolated block colours
}

std::string pngSuiteTwin(const CorpusEntry& entry)
{
    const std::string folder = "png/pngsuite/";
    if (entry.path.rfind(folder, 0) != 0) return "";
    std::string name = entry.path.substr(folder.size());
    if (name.size() < 8) return "";
    if (name.compare(0, 2, "oi") == 0 && name[3] == 'n') return folder + "basn" + name.substr(4);
    if (name[3] != 'i') return "";
    name[3] = 'n';
    return folder + name;
}
