#include "window/win32/Twips.h"

#include <gtest/gtest.h>

namespace {

struct LengthCase {
  int twips;
  UINT dpi;
  int pixels;
};

TEST(TwipsTest, LengthsRoundToTheNearestPixel) {
  const LengthCase cases[] = {
      // clang-format off
      {0, 96, 0},       {15, 96, 1},       {60, 96, 4},      {6465, 96, 431},
      {7, 96, 0},       {8, 96, 1},        // 0.47 and 0.53 of a pixel
      {6585, 120, 549}, {6330, 120, 528},  // 548.75 and 527.5
      {6465, 144, 647}, {6585, 144, 659},  // 646.5 and 658.5: half a pixel rounds up
      {6585, 192, 878}, {6330, 192, 844},
      // clang-format on
  };
  for (const LengthCase& c : cases) {
    EXPECT_EQ(Twips::ToPixels(c.twips, c.dpi), c.pixels) << c.twips << " twips at " << c.dpi << " DPI";
  }
}

TEST(TwipsTest, RectanglesConvertTheirEdges) {
  // Text1 and Command1 at 96 DPI: whole pixels.
  const RECT text1 = Twips::ToPixels(Form1Design::Rect{60, 60, 6465, 5685}, 96);
  EXPECT_EQ(text1.left, 4);
  EXPECT_EQ(text1.top, 4);
  EXPECT_EQ(text1.right, 435);
  EXPECT_EQ(text1.bottom, 383);

  // At 144 DPI the width alone would give 647 pixels (646.5 rounded); the edges, 5.5 rounded
  // to 6 and exactly 652, give 646, and the right edge stays where it is in twips.
  const RECT odd = Twips::ToPixels(Form1Design::Rect{55, 0, 6465, 10}, 144);
  EXPECT_EQ(odd.left, 6);
  EXPECT_EQ(odd.right, 652);

  // Two rectangles that meet in twips meet in pixels at any DPI.
  for (UINT dpi : {96u, 120u, 144u, 168u, 192u}) {
    const RECT first = Twips::ToPixels(Form1Design::Rect{10, 10, 1007, 100}, dpi);
    const RECT second = Twips::ToPixels(Form1Design::Rect{1017, 10, 500, 100}, dpi);
    EXPECT_EQ(first.right, second.left) << dpi << " DPI";
  }
}

TEST(TwipsTest, FontHeightIsTheNegativeCharacterHeight) {
  // 9.75 points are 195 twips.
  const LengthCase cases[] = {{195, 96, 13}, {195, 120, 16}, {195, 144, 20}, {195, 192, 26}};
  for (const LengthCase& c : cases) {
    EXPECT_EQ(Twips::FontHeight(9.75, c.dpi), -c.pixels) << c.dpi << " DPI";
  }
  EXPECT_EQ(Twips::FontHeight(12, 96), -16);
}

}  // namespace
