/*
 * Converts stored control geometry to this screen's scale and works out the extent and scale of a
 * window.
 */
#include "Layout.h"

#include <algorithm>

int ScaleLength(int value, int measured, int designed)
{
    if (measured == designed)
        return value;
    // Adding half the divisor rounds positive values to the nearest: 50 at 16 over 13 gives 806 /
    // 13 = 62. The product is formed in long long so that it does not overflow an int.
    return static_cast<int>((static_cast<long long>(value) * measured + designed / 2) / designed);
}

Rect ScaleBounds(const Rect& stored, int measured, int designed)
{
    return {ScaleLength(stored.Left, measured, designed),
            ScaleLength(stored.Top, measured, designed),
            ScaleLength(stored.Width, measured, designed),
            ScaleLength(stored.Height, measured, designed)};
}

Extent OccupiedExtent(std::span<const Rect> bounds)
{
    Extent extent;
    for (const Rect& r : bounds) {
        extent.Width = std::max(extent.Width, r.Left + r.Width);
        extent.Height = std::max(extent.Height, r.Top + r.Height);
    }
    return extent;
}

double FitScale(const Extent& available, const Extent& occupied, double largest, double smallest)
{
    double scale = largest;
    if (occupied.Width > 0)
        scale = std::min(scale, static_cast<double>(available.Width) / occupied.Width);
    if (occupied.Height > 0)
        scale = std::min(scale, static_cast<double>(available.Height) / occupied.Height);
    // The floor itself is capped at largest: with smallest 1.0 and largest 0.8 the result is 0.8.
    return std::max(scale, std::min(smallest, largest));
}
