// Build tool, run under node: prints the program's icon as pixels, one row
// a line of RRGGBBAA, after a line "WIDTH HEIGHT", from the same picture
// data as the other builds' icons, so the picture exists once (MakeIcons.py
// makes the page's icons from it).
#include "Xpm.h"

#include <cstdio>

#include "icon.xpm"

int main()
{
    xpm::Picture picture;
    try {
        picture = xpm::Parse(icon_xpm);
    } catch (const Exception&) {
        std::fprintf(stderr, "icon.xpm: broken picture data\n");
        return 1;
    }
    std::printf("%d %d\n", picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const xpm::Rgba& p = picture.At(x, y);
            std::printf("%02x%02x%02x%02x", p.r, p.g, p.b, p.a);
        }
        std::printf("\n");
    }
    return 0;
}
