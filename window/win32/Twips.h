// Twips to pixels at a given DPI: the window's design is in twips, the system wants pixels.
#pragma once

#include <windows.h>

#include "window/Form1Design.h"

namespace Twips {

// Pixels for a length in twips at dpi dots per inch, rounded to the nearest pixel.
[[nodiscard]] int ToPixels(int twips, UINT dpi);

// A rectangle in twips as left, top, right and bottom in pixels. The edges are converted, not
// the sizes, so that rectangles that meet in twips still meet in pixels.
[[nodiscard]] RECT ToPixels(const Form1Design::Rect& rect, UINT dpi);

// LOGFONT height for a font of the given points at dpi: negative, so that it gives the height of
// the characters rather than of the cell.
[[nodiscard]] LONG FontHeight(double points, UINT dpi);

}  // namespace Twips
