/*
 * Turns the lines of an XPM image into a Picture, or throws EPictureError at the first check that
 * fails. Parse reads the header, then the colour lines into a table, then looks up each pixel's
 * characters in that table. The helpers split words and read numbers and colours, reporting
 * trouble through Fail, which never returns, so their callers need not test for errors.
 */
#include "Xpm.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace xpm {

namespace {

[[noreturn]] void Fail(std::u16string_view what)
{
    std::u16string message = u"Ungültige Bilddaten: ";
    message.append(what);
    throw EPictureError(std::move(message));
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Splits at runs of blanks.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsSpace(line[i]))
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

int Number(std::string_view word, int minimum)
{
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The number must use up the whole word: "12x" stops early and an overflowing value sets
    // error, so both fail, as does a value below minimum.
    if (error != std::errc{} || end != word.data() + word.size() || value < minimum)
        Fail(u"Zahl im Kopf");
    return value;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    Fail(u"Farbe");
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

Rgba Colour(std::string_view name)
{
    if (EqualsNoCase(name, "None"))
        return {};
    if (name.size() < 2 || name[0] != '#')
        Fail(u"Farbe");
    const std::string_view hex = name.substr(1);
    // At least one character follows the # here, so the shortest length that passes is 3 and
    // digits runs from 1 to 4.
    if (hex.size() % 3 != 0 || hex.size() > 12)
        Fail(u"Farbe");
    const std::size_t digits = hex.size() / 3;
    std::uint8_t channel[3] = {};
    for (std::size_t c = 0; c < 3; ++c) {
        // The most significant byte of each channel; one digit stands for
        // itself repeated (#F00 is #FF0000).
        const std::string_view part = hex.substr(c * digits, digits);
        // For #F00 red is 15 * 16 + 15 = 255. With three digits a channel, as in #123456789, red
        // is 0x12 and the 3 is dropped.
        int value = HexDigit(part[0]) * 16 + HexDigit(digits > 1 ? part[1] : part[0]);
        // Digits beyond the second do not change the value but must still be hexadecimal.
        for (const char rest : part.substr(digits > 1 ? 2 : 1))
            static_cast<void>(HexDigit(rest));
        channel[c] = static_cast<std::uint8_t>(value);
    }
    return {channel[0], channel[1], channel[2], 255};
}

bool IsContextKey(std::string_view word)
{
    return word == "c" || word == "m" || word == "s" || word == "g" || word == "g4";
}

// The colour of key "c" in the rest of a colour line, e.g. " c #FF0000 m black".
Rgba ColourEntry(std::string_view rest)
{
    const std::vector<std::string_view> words = Words(rest);
    std::string colour;
    bool found = false, inColour = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // In " c #FF0000 m black" the c starts the collecting, #FF0000 is kept, m ends it and
        // black is ignored. A key word in last place has no value after it, so it is read as part
        // of the value before it.
        if (IsContextKey(words[i]) && i + 1 < words.size()) {
            inColour = words[i] == "c";
            if (inColour) {
                if (found)
                    Fail(u"Farbschlüssel doppelt");
                found = true;
            }
            continue;
        }
        // Colour names may be several words ("light gray").
        if (inColour) {
            if (!colour.empty())
                colour += ' ';
            colour.append(words[i]);
        }
    }
    if (!found)
        Fail(u"Farbe ohne Schlüssel c");
    return Colour(colour);
}

} // namespace

Picture Parse(std::span<const char* const> lines)
{
    if (lines.empty() || lines[0] == nullptr)
        Fail(u"Kopf fehlt");
    const std::vector<std::string_view> values = Words(lines[0]);
    // With six words the last two are accepted but not read.
    if (values.size() != 4 && values.size() != 6)
        Fail(u"Kopf");
    Picture picture;
    picture.width = Number(values[0], 1);
    picture.height = Number(values[1], 1);
    const int colours = Number(values[2], 1);
    const int perPixel = Number(values[3], 1);
    if (perPixel > 4)
        Fail(u"mehr als vier Zeichen je Bildpunkt");
    const auto cpp = static_cast<std::size_t>(perPixel);
    const auto width = static_cast<std::size_t>(picture.width);
    const auto height = static_cast<std::size_t>(picture.height);
    const auto colourCount = static_cast<std::size_t>(colours);
    // This count makes each index into lines used below valid; the entries themselves may still be
    // null and are tested one by one.
    if (lines.size() != 1 + colourCount + height)
        Fail(u"Zeilenzahl");

    // The keys are views into the text of lines, which must stay alive during the call; the
    // picture takes copies of the colours.
    std::unordered_map<std::string_view, Rgba> table;
    for (std::size_t i = 1; i <= colourCount; ++i) {
        if (lines[i] == nullptr)
            Fail(u"Farbzeile fehlt");
        const std::string_view line = lines[i];
        if (line.size() < cpp)
            Fail(u"Farbzeile");
        // The symbol is cut off by length before the rest is split into words, because it may
        // itself contain blanks.
        if (!table.emplace(line.substr(0, cpp), ColourEntry(line.substr(cpp))).second)
            Fail(u"Farbzeichen doppelt");
    }

    picture.pixels.reserve(width * height);
    for (std::size_t y = 0; y < height; ++y) {
        const char* row = lines[1 + colourCount + y];
        if (row == nullptr)
            Fail(u"Bildzeile fehlt");
        const std::string_view line = row;
        // The exact length gives each substr below its full cpp characters: a width of 16 with 2
        // characters each needs 32.
        if (line.size() != width * cpp)
            Fail(u"Bildzeile mit falscher Länge");
        for (std::size_t x = 0; x < width; ++x) {
            const auto found = table.find(line.substr(x * cpp, cpp));
            if (found == table.end())
                Fail(u"Bildpunkt ohne Farbe");
            picture.pixels.push_back(found->second);
        }
    }
    return picture;
}

} // namespace xpm
