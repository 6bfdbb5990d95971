/*
 * Builds damaged and unusual PNG and BMP files in memory for skin tests, and reads and writes
 * whole files. A PNG is made of chunks, each with a CRC-32, and its pixels go through CZlib, a
 * hand-made zlib stream that codes only runs of one byte: a literal followed by distance-1
 * matches. This keeps huge one-colour pictures small. A BMP is a 14-byte file header, a 40-byte
 * info header with an optional extension, a palette and the pixel bits. Each Variant's make
 * function gets the good file's bytes; the BMP variants take that file's width and height from its
 * header, so the damaged face keeps the same size.
 */
#include "support/SkinFaults.h"

#include <cstdint>
#include <cstdlib>

namespace SkinFaults {

namespace {

// The skin's pictures are 280 x 180 at most: the dialog's size.
constexpr uint32_t kDialogWidth = 280;
constexpr uint32_t kDialogHeight = 180;
constexpr uint32_t kHuge = 20000;
// The same size as an int, for the cx and cy fields of a Variant.
constexpr int kHugeSize = static_cast<int>(kHuge);

// --- bytes ---------------------------------------------------------------------

void PutLe(std::string& out, uint32_t value, int bytes) {
    // PutLe writes the low bytes of value first, the order that BMP fields use. PutBe writes all
    // four bytes high byte first, as PNG lengths, CRCs and zlib's checksum need.
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void PutBe(std::string& out, uint32_t value) {
    for (int i = 3; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
int32_t GetLe32(const std::string& in, size_t at) {
    // Reads a little-endian 32-bit field and returns 0 when fewer than four bytes remain at that
    // offset. The loop starts at the highest byte and shifts each byte up into place.
    if (in.size() < at + 4) return 0;
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(in[at + i]);
    return static_cast<int32_t>(value);
}

// The CRC-32 that PNG chunks carry: a 256-entry table built from the reflected polynomial
// 0xEDB88320, a register that starts at all ones, and a result inverted at the end.
uint32_t Crc32(const std::string& bytes) {
    static uint32_t table[256];
    // Fills the table on the first call only, because a function-local static's initializer runs
    // once.
    static const bool bMade = [] {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return true;
    }();
    (void)bMade;
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) crc = table[(crc ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// --- a zlib stream of runs -------------------------------------------------------
// One final block with the fixed codes; a byte repeated is a match at
// distance 1. Pictures of one colour shrink a thousandfold, which is what
// keeps a 20000 x 20000 picture at a few megabytes.
class CZlib {
public:
    CZlib() {
        // Two header bytes come before the deflate data, as the zlib format requires. Finish
        // appends the Adler-32 of the uncompressed bytes.
        m_out = "\x78\x01";
        Put(1, 1);  // the final block
        Put(1, 2);  // fixed codes
    }

    // count bytes of one value.
    void Run(uint8_t value, uint64_t count) {
        if (count == 0) return;
        const uint64_t n = count;
        // Updates the Adler-32 sums for n copies of value in one step. a grows by n*value. b grows
        // by n times the old a, plus value*(1+...+n) = value*n(n+1)/2, all mod 65521. Example:
        // n=3, value=2, a=1, b=0 gives b = 0+3*1+2*6 = 15 and a = 7, the same as adding the three
        // bytes one at a time.
        m_b = (m_b + n % kBase * m_a + value * (n * (n + 1) / 2 % kBase)) % kBase;
        m_a = (m_a + n % kBase * value) % kBase;
        Literal(value);
        --count;
        // After one literal, the rest of the run copies the previous byte. It takes as many
        // 258-long matches as fit, then 10-long ones, then one match of 3 to 9; any 1 or 2 bytes
        // left become literals, since a match needs at least 3. Example: 300 bytes become a
        // literal, one 258, four 10s and a last literal.
        for (; count >= 258; count -= 258) Match(258);
        for (; count >= 10; count -= 10) Match(10);
        if (count >= 3) {
            Match(static_cast<int>(count));
            count = 0;
        }
        for (; count > 0; --count) Literal(value);
    }
    void Bytes(const std::string& bytes) {
        // Splits the bytes into runs of equal values and codes each with Run. A row of 4-byte
        // pixels whose neighbouring bytes differ therefore gets one literal per byte.
        for (size_t i = 0; i < bytes.size();) {
            size_t j = i + 1;
            while (j < bytes.size() && bytes[j] == bytes[i]) ++j;
            Run(static_cast<uint8_t>(bytes[i]), j - i);
            i = j;
        }
    }
    std::string Finish() {
        Code(0, 7);  // end of block
        // Flushes the last partial byte; its unused high bits stay zero.
        if (m_nBits > 0) m_out += static_cast<char>(m_acc & 0xFF);
        m_acc = 0;
        m_nBits = 0;
        // The checksum goes big-endian, with b in the high half and a in the low half.
        PutBe(m_out, static_cast<uint32_t>((m_b << 16) | m_a));
        return m_out;
    }

private:
    // Adler-32's modulus, the largest prime below 65536.
    static constexpr uint64_t kBase = 65521;

    void Put(uint32_t value, int bits) {
        // Deflate packs bits from the least significant end of each byte. New bits go above the
        // bits already held, and whole bytes leave from the bottom.
        m_acc |= value << m_nBits;
        m_nBits += bits;
        for (; m_nBits >= 8; m_nBits -= 8) {
            m_out += static_cast<char>(m_acc & 0xFF);
            m_acc >>= 8;
        }
    }
    // Huffman codes go most significant bit first.
    void Code(uint32_t code, int bits) {
        uint32_t reversed = 0;
        // Reverses the low bits bits of code. For example, 0b110 in 3 bits becomes 0b011, so that
        // Put, which writes low bits first, emits the code's top bit first.
        for (int i = 0; i < bits; ++i) reversed |= ((code >> i) & 1u) << (bits - 1 - i);
        Put(reversed, bits);
    }
    void Literal(uint8_t value) {
        // The fixed literal codes: values 0 to 143 are 8-bit codes from 0x30, and 144 to 255 are
        // 9-bit codes from 0x190. For example, 0x80 becomes 0xB0.
        if (value < 144)
            Code(0x30u + value, 8);
        else
            Code(0x190u + value - 144u, 9);
    }
    // Lengths 3 to 10 and 258 need no extra bits; distance 1 is code 0.
    void Match(int length) {
        // Length L is symbol 254+L, and Code keeps only its low 7 bits, which equal the symbol
        // minus 256 (length 3: symbol 257, code 1). Length 258 is symbol 285, the 8-bit code 0xC0
        // + 285 - 280 = 0xC5.
        if (length == 258)
            Code(0xC5, 8);
        else
            Code(static_cast<uint32_t>(254 + length), 7);
        Code(0, 5);
    }

    std::string m_out;
    uint32_t m_acc = 0;
    int m_nBits = 0;
    // The running Adler-32 sums start at a = 1 and b = 0. They are 64-bit so that the products in
    // Run fit before the modulus.
    uint64_t m_a = 1, m_b = 0;
};

// --- PNG -------------------------------------------------------------------------

void Chunk(std::string& png, const char* type, const std::string& data) {
    // The length counts only the data; the CRC covers the type and the data.
    PutBe(png, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    PutBe(png, Crc32(body));
}

struct PngLayout {
    uint32_t width, height;
    uint8_t depth, colourType;
    bool bInterlaced;
    std::string pixel;  // the bytes of every pixel: the picture is of one colour
    std::string palette, transparency;
};

void Rows(CZlib& zlib, const PngLayout& layout, uint32_t width, uint32_t height) {
    // A pass with no columns or no rows adds nothing, not even filter bytes.
    if (width == 0 || height == 0) return;
    std::string row;
    // A one-byte pixel is coded as one run per row. Wider pixels build the row once and pass it to
    // Bytes.
    if (layout.pixel.size() > 1) {
        for (uint32_t x = 0; x < width; ++x) row += layout.pixel;
    }
    for (uint32_t y = 0; y < height; ++y) {
        // Each row opens with filter type 0, written as a run of one zero byte.
        zlib.Run(0, 1);  // filter: none
        if (layout.pixel.size() == 1)
            zlib.Run(static_cast<uint8_t>(layout.pixel[0]), width);
        else
            zlib.Bytes(row);
    }
}

std::string Png(const PngLayout& layout) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBe(header, layout.width);
    PutBe(header, layout.height);
    header += static_cast<char>(layout.depth);
    header += static_cast<char>(layout.colourType);
    header += std::string(2, '\0');  // deflate, adaptive filters
    header += static_cast<char>(layout.bInterlaced ? 1 : 0);
    Chunk(png, "IHDR", header);
    if (!layout.palette.empty()) Chunk(png, "PLTE", layout.palette);
    if (!layout.transparency.empty()) Chunk(png, "tRNS", layout.transparency);
    CZlib zlib;
    if (!layout.bInterlaced) {
        Rows(zlib, layout, layout.width, layout.height);
    } else {
        // Adam7: the seven passes, each a small picture of its own.
        const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : passes) {
            // Counts the columns from the pass's start at its step, rounding up. Example: width
            // 280 in the second pass (start 4, step 8) gives (280-4+7)/8 = 35 columns.
            const uint32_t w = layout.width > p[0] ? (layout.width - p[0] + p[2] - 1) / p[2] : 0;
            const uint32_t h = layout.height > p[1] ? (layout.height - p[1] + p[3] - 1) / p[3] : 0;
            Rows(zlib, layout, w, h);
        }
    }
    // All rows of every pass go into one stream and one IDAT chunk.
    Chunk(png, "IDAT", zlib.Finish());
    Chunk(png, "IEND", "");
    return png;
}

// A blue of the skin, mostly opaque.
const std::string kRgba = std::string("\x3C\x6E\xC8\xE6", 4);

// Eight bits per channel, colour type 6 (truecolour with alpha), and every pixel kRgba.
PngLayout Rgba(uint32_t width, uint32_t height) { return {width, height, 8, 6, false, kRgba, {}, {}}; }

// --- BMP -------------------------------------------------------------------------

std::string Bmp(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression, const std::string& palette,
                const std::string& bits, const std::string& extraHeader = {}) {
    // The info header is 40 bytes plus any extension, so a 124-byte V5 header passes 84 extra
    // bytes. The pixels start after the 14-byte file header, the info header and the palette.
    const uint32_t headerSize = 40 + static_cast<uint32_t>(extraHeader.size());
    const uint32_t offset = 14 + headerSize + static_cast<uint32_t>(palette.size());
    std::string bmp = "BM";
    PutLe(bmp, offset + static_cast<uint32_t>(bits.size()), 4);
    PutLe(bmp, 0, 4);
    PutLe(bmp, offset, 4);
    PutLe(bmp, headerSize, 4);
    PutLe(bmp, static_cast<uint32_t>(width), 4);
    PutLe(bmp, static_cast<uint32_t>(height), 4);
    PutLe(bmp, 1, 2);
    PutLe(bmp, bitCount, 2);
    PutLe(bmp, compression, 4);
    PutLe(bmp, static_cast<uint32_t>(bits.size()), 4);
    PutLe(bmp, 2835, 4);
    PutLe(bmp, 2835, 4);
    // The number of colours used is the palette's entry count, at four bytes an entry.
    PutLe(bmp, static_cast<uint32_t>(palette.size() / 4), 4);
    PutLe(bmp, 0, 4);
    return bmp + extraHeader + palette + bits;
}

// The good file's size, so that the damaged face still fits its place.
struct Dims {
    int32_t w, h;
};
Dims SizeOf(const std::string& good) {
    // Width sits at offset 18 and height at 22. Both are taken as absolute values, because a
    // top-down file stores a negative height. A file too short to hold them, or a size outside 1
    // to 1000, gives 16 x 16.
    const int32_t w = std::abs(GetLe32(good, 18));
    const int32_t h = std::abs(GetLe32(good, 22));
    if (w <= 0 || w > 1000 || h <= 0 || h > 1000) return {16, 16};
    return {w, h};
}

const std::string kBlueEntry = std::string("\xC8\x6E\x3C\x00", 4);  // blue, green, red, 0

std::string Bmp24(int32_t width, int32_t height, bool bTopDown) {
    // Rows pad to a multiple of four bytes: width 40 gives 120 bytes, and width 5 gives 15 rounded
    // up to 16.
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    std::string row;
    for (int32_t x = 0; x < width; ++x) row += kBlueEntry.substr(0, 3);
    row.resize(stride, '\0');
    std::string bits;
    for (int32_t y = 0; y < height; ++y) bits += row;
    // A negative height marks rows that are stored top to bottom.
    return Bmp(width, bTopDown ? -height : height, 24, BI_RGB, {}, bits);
}

// One bit a pixel, every pixel the palette's second entry (blue).
std::string Bmp1(int32_t width, int32_t height) {
    // One bit per pixel, with rows padded to 32 bits: width 20000 gives 2500 bytes a row, and all
    // bits set select palette entry 1.
    const size_t stride = (static_cast<size_t>(width) + 31) / 32 * 4;
    return Bmp(width, height, 1, BI_RGB, std::string(4, '\0') + kBlueEntry,
               std::string(stride * static_cast<size_t>(height), '\xFF'));
}

std::string Rle8(int32_t width, int32_t height) {
    std::string bits;
    for (int32_t y = 0; y < height; ++y) {
        // Each row is a series of runs of at most 255 pixels, each a count and then a palette
        // index. Width 300 gives runs of 255 and 45.
        for (int32_t left = width; left > 0; left -= 255) {
            bits += static_cast<char>(left < 255 ? left : 255);
            bits += '\0';  // palette index 0
        }
        bits += std::string("\0\0", 2);  // end of line
    }
    bits += std::string("\0\1", 2);  // end of bitmap
    // The palette has a single entry, the blue that index 0 selects.
    return Bmp(width, height, 8, BI_RLE8, kBlueEntry, bits);
}

// --- the variants ----------------------------------------------------------------

std::string Nothing(const std::string&) { return {}; }
std::string FirstHalf(const std::string& good) { return good.substr(0, good.size() / 2); }
std::string Noise(const std::string&) {
    std::string bytes;
    // A fixed seed and a linear congruential step give the same 4096 bytes on every run; each
    // output byte is the top byte of the state.
    uint32_t seed = 0x4B535442;
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes += static_cast<char>(seed >> 24);
    }
    return bytes;
}

}  // namespace

const std::vector<Variant>& PngVariants() {
    // Variants that no decoder should take report 0 x 0. The others report the size that their
    // make function writes.
    static const std::vector<Variant> variants = {
        {"zero bytes", &Nothing, 0, 0, false},
        {"truncated halfway", &FirstHalf, 0, 0, false},
        {"random bytes", &Noise, 0, 0, false},
        {"a BMP renamed .png", [](const std::string&) { return Bmp24(40, 30, false); }, 40, 30, false},
        {"16-bit",
         [](const std::string&) {
             // Sixteen bits per channel, with each channel's byte followed by a zero byte.
             return Png({kDialogWidth,
                         kDialogHeight,
                         16,
                         6,
                         false,
                         std::string("\x3C\x00\x6E\x00\xC8\x00\xE6\x00", 8),
                         {},
                         {}});
         },
         280, 180, false},
        {"palette",
         [](const std::string&) {
             // Colour type 3 with every index 0, so one palette entry and one transparency byte
             // for it are enough.
             return Png({kDialogWidth, kDialogHeight, 8, 3, false, std::string(1, '\0'), "\x3C\x6E\xC8", "\xE6"});
         },
         280, 180, false},
        {"interlaced",
         [](const std::string&) {
             PngLayout layout = Rgba(kDialogWidth, kDialogHeight);
             layout.bInterlaced = true;
             return Png(layout);
         },
         280, 180, false},
        {"1 x 1", [](const std::string&) { return Png(Rgba(1, 1)); }, 1, 1, false},
        {"larger than the dialog", [](const std::string&) { return Png(Rgba(640, 400)); }, 640, 400, false},
        // Grey, one byte a pixel: the file stays small, the picture does not.
        {"20000 x 20000", [](const std::string&) { return GreyPng(kHuge, kHuge); }, kHugeSize, kHugeSize, true},
    };
    return variants;
}

// Colour type 0, 8-bit grey, every pixel 0x80. Each row is a filter byte and one run, so 20000
// rows of 20000 pixels stay a few megabytes.
std::string GreyPng(uint32_t width, uint32_t height) { return Png({width, height, 8, 0, false, "\x80", {}, {}}); }

const std::vector<Variant>& BmpVariants() {
    static const std::vector<Variant> variants = {
        {"zero bytes", &Nothing, 0, 0, false},
        // Its header is whole: a loader that takes the missing pixels as
        // they come (Wine's does) gives the good file's size.
        {"truncated", &FirstHalf, kGoodSize, kGoodSize, false},
        {"1-bit",
         [](const std::string& good) {
             // SizeOf gives the good file's size, or 16 x 16 when it cannot be read from the
             // header.
             const auto [w, h] = SizeOf(good);
             return Bmp1(w, h);
         },
         kGoodSize, kGoodSize, false},
        {"32-bit with alpha",
         [](const std::string& good) {
             const auto [w, h] = SizeOf(good);
             // BITMAPV5HEADER past its first 40 bytes: the channel masks,
             // alpha included, and sRGB.
             std::string v5;
             // The red, green, blue and alpha masks, in the order the V5 header holds them.
             for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) PutLe(v5, mask, 4);
             PutLe(v5, 0x73524742, 4);  // 'sRGB'
             // Pads the extension to 84 bytes, so that the header totals the V5 header's 124.
             v5.resize(124 - 40, '\0');
             std::string bits;
             // Written little-endian, each pixel is the bytes C8 6E 3C E6. Under the masks above
             // these are blue, green, red and then alpha.
             for (int32_t i = 0; i < w * h; ++i) PutLe(bits, 0xE63C6EC8u, 4);
             return Bmp(w, h, 32, BI_BITFIELDS, {}, bits, v5);
         },
         kGoodSize, kGoodSize, false},
        {"RLE-compressed",
         [](const std::string& good) {
             const auto [w, h] = SizeOf(good);
             return Rle8(w, h);
         },
         kGoodSize, kGoodSize, false},
        {"top-down",
         [](const std::string& good) {
             const auto [w, h] = SizeOf(good);
             return Bmp24(w, h, true);
         },
         kGoodSize, kGoodSize, false},
        // One bit a pixel: 50 MB of file for 400 million pixels, which the
        // platform reads into a bitmap of the screen's depth (1.6 GB). Wine
        // reads it in a second, a run-length coded one in ten.
        {"20000 x 20000", [](const std::string&) { return Bmp1(kHuge, kHuge); }, kHugeSize, kHugeSize, true},
    };
    return variants;
}

std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    // Reads the whole file in 64 KB pieces. A file that cannot be opened gives an empty string,
    // the same as an empty file.
    HANDLE hFile = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return bytes;
    char buffer[65536];
    DWORD nRead = 0;
    while (::ReadFile(hFile, buffer, sizeof buffer, &nRead, nullptr) && nRead > 0) bytes.append(buffer, nRead);
    ::CloseHandle(hFile);
    return bytes;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS replaces any existing file. Empty bytes skip WriteFile and still leave an
    // empty file, which is what a zero-bytes variant needs.
    HANDLE hFile = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    DWORD nWritten = 0;
    const bool bOk =
        bytes.empty() || (::WriteFile(hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &nWritten, nullptr) &&
                          nWritten == bytes.size());
    ::CloseHandle(hFile);
    return bOk;
}

}  // namespace SkinFaults
