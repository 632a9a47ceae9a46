// Build tool, run on the build machine: writes the program's icon file from
// the same picture data as the other build, so the picture exists once.
// The icon holds one image, 32x32 at 4 bits per pixel in the standard
// 16-colour palette, with a 1-bit transparency mask.
#include "Xpm.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "icon.xpm"

namespace {

constexpr std::array<xpm::Rgba, 16> kPalette = {{
    {0, 0, 0, 255},
    {128, 0, 0, 255},
    {0, 128, 0, 255},
    {128, 128, 0, 255},
    {0, 0, 128, 255},
    {128, 0, 128, 255},
    {0, 128, 128, 255},
    {192, 192, 192, 255},
    {128, 128, 128, 255},
    {255, 0, 0, 255},
    {0, 255, 0, 255},
    {255, 255, 0, 255},
    {0, 0, 255, 255},
    {255, 0, 255, 255},
    {0, 255, 255, 255},
    {255, 255, 255, 255},
}};

constexpr int kSize = 32;
constexpr std::uint32_t kHeaderSize = 40;
constexpr std::uint32_t kColourRowBytes = kSize / 2;
constexpr std::uint32_t kMaskRowBytes = kSize / 8;
constexpr std::uint32_t kImageSize =
    kHeaderSize + 4 * kPalette.size() + kSize * kColourRowBytes + kSize * kMaskRowBytes;

class Writer {
  public:
    void U8(std::uint32_t v) { bytes.push_back(static_cast<char>(v & 0xFF)); }
    void U16(std::uint32_t v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(std::uint32_t v)
    {
        U16(v);
        U16(v >> 16);
    }
    std::string bytes;
};

int PaletteIndex(const xpm::Rgba& colour)
{
    for (std::size_t i = 0; i < kPalette.size(); ++i)
        if (kPalette[i] == colour)
            return static_cast<int>(i);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
        return 2;
    }
    const xpm::Picture picture = [] {
        try {
            return xpm::Parse(icon_xpm);
        } catch (const Exception&) {
            std::fprintf(stderr, "icon.xpm: broken picture data\n");
            std::exit(1);
        }
    }();
    if (picture.width != kSize || picture.height != kSize) {
        std::fprintf(stderr, "icon.xpm: not %dx%d\n", kSize, kSize);
        return 1;
    }

    Writer out;
    // Icon directory with one entry.
    out.U16(0);
    out.U16(1);
    out.U16(1);
    out.U8(kSize);
    out.U8(kSize);
    out.U8(16);
    out.U8(0);
    out.U16(1);
    out.U16(4);
    out.U32(kImageSize);
    out.U32(6 + 16);
    // The image: a bitmap header whose height counts colour and mask rows.
    out.U32(kHeaderSize);
    out.U32(kSize);
    out.U32(2 * kSize);
    out.U16(1);
    out.U16(4);
    out.U32(0);
    out.U32(kSize * (kColourRowBytes + kMaskRowBytes));
    out.U32(0);
    out.U32(0);
    out.U32(16);
    out.U32(0);
    for (const xpm::Rgba& c : kPalette) {
        out.U8(c.b);
        out.U8(c.g);
        out.U8(c.r);
        out.U8(0);
    }
    // Rows from the bottom; transparent pixels are black under a set mask bit.
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; x += 2) {
            int pair[2] = {};
            for (int i = 0; i < 2; ++i) {
                const xpm::Rgba& c = picture.At(x + i, y);
                if (c.a == 0)
                    continue;
                pair[i] = PaletteIndex(c);
                if (pair[i] < 0) {
                    std::fprintf(stderr, "icon.xpm: colour at %d,%d outside the palette\n", x + i,
                                 y);
                    return 1;
                }
            }
            out.U8(static_cast<std::uint32_t>(pair[0] << 4 | pair[1]));
        }
    }
    for (int y = kSize - 1; y >= 0; --y) {
        std::uint32_t bits = 0;
        for (int x = 0; x < kSize; ++x)
            if (picture.At(x, y).a == 0)
                bits |= 0x80000000U >> x;
        for (int shift = 24; shift >= 0; shift -= 8)
            out.U8(bits >> shift);
    }

    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(out.bytes.data(), static_cast<std::streamsize>(out.bytes.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "%s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
