#include "window/win32/Twips.h"

#include <cmath>

namespace Twips {

namespace {

constexpr int TwipsPerPoint = 20;

}  // namespace

int ToPixels(int twips, UINT dpi) {
  // MulDiv rounds half away from zero and cannot overflow in between.
  return MulDiv(twips, static_cast<int>(dpi), Form1Design::TwipsPerInch);
}

RECT ToPixels(const Form1Design::Rect& rect, UINT dpi) {
  return RECT{ToPixels(rect.left, dpi), ToPixels(rect.top, dpi), ToPixels(rect.left + rect.width, dpi),
              ToPixels(rect.top + rect.height, dpi)};
}

LONG FontHeight(double points, UINT dpi) {
  const auto twips = static_cast<int>(std::lround(points * TwipsPerPoint));
  return -ToPixels(twips, dpi);
}

}  // namespace Twips
