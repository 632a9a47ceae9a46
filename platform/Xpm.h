#pragma once

#include "Exceptions.h"

#include <cstdint>
#include <span>
#include <vector>

// Reads the program's pictures, which are compiled in as XPM data, into plain
// pixels that either toolkit can turn into its own images.
namespace xpm {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Picture {
    int width = 0;
    int height = 0;
    // Row by row from the top, each row from the left.
    std::vector<Rgba> pixels;

    const Rgba& At(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Broken picture data: a fault of the program itself, never of its input.
class EPictureError : public Exception {
  public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EPictureError"; }
};

// The lines of an XPM picture: the values line, the colour table and the
// pixel rows. Colours are "None" (transparent) or #RGB, #RRGGBB or
// #RRRRGGGGBBBB of the colour key "c". Throws EPictureError on anything
// else, on a line too short or too long and on a pixel without colour.
Picture Parse(std::span<const char* const> lines);

} // namespace xpm
