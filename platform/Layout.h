#pragma once

#include "Peers.h"

#include <span>

// Positions and sizes are stored for a screen on which "0" in the form's
// font is `designed` pixels high; on this screen it is `measured`.
int ScaleLength(int value, int measured, int designed);
Rect ScaleBounds(const Rect& stored, int measured, int designed);

// The area that a set of controls occupies, measured from the client
// area's top-left corner: scroll bars appear when the client area is
// smaller.
Extent OccupiedExtent(std::span<const Rect> bounds);

// The scale at which a window of the `occupied` extent is shown whole in
// `available` room: as large as fits, never above `largest` (what the
// screen's resolution gives) and never below `smallest`, under which the
// window scrolls instead.
double FitScale(const Extent& available, const Extent& occupied, double largest, double smallest);
