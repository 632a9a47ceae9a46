/*
 * Checks the XPM parser on the program's four real pictures and on small data written here. Parse
 * takes the lines of an XPM array and returns a picture whose pixels lie row by row as RGBA
 * values. The first two tests check the real pictures' sizes and colours, the next one the
 * accepted ways to write a colour. The last feeds in data with one defect at a time and expects an
 * EPictureError for each.
 */
#include "Xpm.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "close.xpm"
#include "icon.xpm"
#include "ignore.xpm"
#include "retry.xpm"

namespace {

using xpm::Rgba;

// All four channels are zero, alpha included. This is what "None" has to turn into, and it differs
// from black only in alpha.
constexpr Rgba kTransparent{};
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kYellow{255, 255, 0, 255};
constexpr Rgba kOlive{128, 128, 0, 255};

// Gives the channels as decimal numbers for failure messages, so red reads "255,0,0,255".
std::string Describe(const Rgba& c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

TEST(XpmPictures, IconIsThirtyTwoSquareWithTransparentCorners)
{
    const xpm::Picture icon = xpm::Parse(icon_xpm);
    ASSERT_EQ(32, icon.width);
    ASSERT_EQ(32, icon.height);
    // The sizes are asserted, not just expected, so the test stops here before At is asked for
    // pixels that a smaller picture would not have.
    ASSERT_EQ(32u * 32u, icon.pixels.size());
    EXPECT_EQ(kTransparent, icon.At(0, 0));
    EXPECT_EQ(kTransparent, icon.At(31, 0));
    // The second row starts "..kkkkk": the zigzag's black outline.
    EXPECT_EQ(kTransparent, icon.At(1, 1));
    // At takes the column first, then the row, both from 0. Column 2 of "..kkkkk" is the first
    // "k".
    EXPECT_EQ(kBlack, icon.At(2, 1));
    // ".kyyyyok": yellow inside, olive shading at its edge.
    EXPECT_EQ(kYellow, icon.At(2, 2));
    // In ".kyyyyok" the yellow fills columns 2 to 5, so the "o" stands at column 6.
    EXPECT_EQ(kOlive, icon.At(6, 2));
}

TEST(XpmPictures, ButtonStripsHoldTwoGlyphsOfEighteen)
{
    // The icon's 16-colour palette holds every colour of every picture, so
    // both builds can show them without dithering.
    const std::set<std::tuple<int, int, int>> palette = {
        {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
        {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
        {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    const std::array<std::pair<const char*, xpm::Picture>, 4> pictures = {{
        {"icon", xpm::Parse(icon_xpm)},
        {"ignore", xpm::Parse(ignore_xpm)},
        {"retry", xpm::Parse(retry_xpm)},
        {"close", xpm::Parse(close_xpm)},
    }};
    for (const auto& [name, picture] : pictures) {
        if (std::string(name) != "icon") {
            // Two glyphs of 18 pixels side by side make 36. The icon is square and is left out of
            // this check.
            EXPECT_EQ(36, picture.width) << name;
            EXPECT_EQ(18, picture.height) << name;
        }
        for (const Rgba& c : picture.pixels) {
            // A transparent pixel shows no colour, so its channels need not be in the palette. The
            // pixels that remain must be fully opaque.
            if (c.a == 0)
                continue;
            EXPECT_EQ(255, c.a) << name;
            EXPECT_TRUE(palette.count({c.r, c.g, c.b})) << name << ": " << Describe(c);
        }
    }
}

TEST(XpmParse, ColourForms)
{
    // Two characters a pixel, one of them a blank; colours in every length,
    // the "c" key after another key, "None" in any case.
    static const char* const data[] = {
        "3 2 5 2 0 0",
        "   c None",
        "a. c #F00",
        "b. m white c #00ff00",
        "c. c #00000000FFFF s name",
        "d. g4 #123 c NONE",
    };
    // The header asks for 3 by 2 pixels, 5 colours and 2 characters a pixel, so each row has 6
    // characters. "a.b.c." reads as red, green, blue, and "  d.a." as two transparent pixels and
    // red. In "#00000000FFFF" each channel has four digits, 0000, 0000 and FFFF, which gives blue.
    static const char* const full[] = {data[0], data[1], data[2],  data[3],
                                       data[4], data[5], "a.b.c.", "  d.a."};
    const xpm::Picture picture = xpm::Parse(full);
    ASSERT_EQ(3, picture.width);
    ASSERT_EQ(2, picture.height);
    const std::vector<Rgba> expected = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
        kTransparent,     kTransparent,     {255, 0, 0, 255},
    };
    // The loop indexes both lists by the expected count, so a wrong size has to stop the test
    // first.
    ASSERT_EQ(expected.size(), picture.pixels.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], picture.pixels[i])
            << "pixel " << i << ": " << Describe(picture.pixels[i]);
}

struct BrokenCase {
    const char* what;
    // Plain pointers, not strings, so that a case can also hold a null line.
    std::vector<const char*> lines;
};

// Each case differs from valid data in one point. "2 2 1 1" announces two rows but brings one, and
// "#0000" has four digits, which cannot be split evenly among three channels.
TEST(XpmParse, BrokenDataIsRejected)
{
    const std::vector<BrokenCase> cases = {
        {"no lines", {}},
        {"header null", {nullptr}},
        {"header too short", {"2 1 1", "a c #000", "aa"}},
        {"header not a number", {"2 x 1 1", "a c #000", "aa"}},
        {"zero width", {"0 1 1 1", "a c #000", ""}},
        {"row missing", {"2 2 1 1", "a c #000", "aa"}},
        {"row extra", {"2 1 1 1", "a c #000", "aa", "aa"}},
        {"row too long", {"2 1 1 1", "a c #000", "aaa"}},
        {"row too short", {"2 1 1 1", "a c #000", "a"}},
        {"row null", {"2 1 1 1", "a c #000", nullptr}},
        {"unknown pixel", {"2 1 1 1", "a c #000", "ab"}},
        {"duplicate key", {"1 1 2 1", "a c #000", "a c #FFF", "a"}},
        {"no c key", {"1 1 1 1", "a m #000", "a"}},
        {"named colour", {"1 1 1 1", "a c red", "a"}},
        {"bad hex digit", {"1 1 1 1", "a c #00G", "a"}},
        {"hex length", {"1 1 1 1", "a c #0000", "a"}},
        {"two c keys", {"1 1 1 1", "a c #000 c #FFF", "a"}},
    };
    for (const BrokenCase& c : cases) {
        try {
            static_cast<void>(xpm::Parse(c.lines));
            // Reached only if Parse did not throw. It records the failure and lets the loop go on,
            // so one run names every case that was wrongly accepted.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const xpm::EPictureError& error) {
            // Position 0 means that the message starts with this prefix, so finding it further on
            // is not enough. An exception of another type is not caught here and fails the test.
            EXPECT_EQ(0u, error.Message().find(u"Ungültige Bilddaten: ")) << c.what;
        }
    }
}

} // namespace
