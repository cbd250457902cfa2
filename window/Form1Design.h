// The window's design as both builds share it: texts, font and the places of the controls,
// in twips (1/1440 inch; 15 twips are one pixel at 96 dots per inch).
#pragma once

namespace Form1Design {

struct Rect {
  int left;
  int top;
  int width;
  int height;
};

inline constexpr int TwipsPerInch = 1440;
// Twips per device-independent pixel: one pixel is 1/96 inch.
inline constexpr int TwipsPerPixel = TwipsPerInch / 96;

inline constexpr const char* Caption = "Preverjanje ustreznosti gonilnikov na sistemu";
inline constexpr const char* ButtonText = "Sproži kontrolo";

// What assistive technology tells of the controls: Text1 shows no label of its own, and the
// button's name is its caption, so that what is read out matches what is seen.
inline constexpr const char* Text1AccessibleName = "Poročilo o različicah komponent";
inline constexpr const char* Text1AccessibleDescription =
    "Za vsako komponento ime datoteke, priporočena različica in različica, najdena v sistemski mapi.";
inline constexpr const char* Command1AccessibleName = ButtonText;
inline constexpr const char* Command1AccessibleDescription =
    "Prebere različice komponent v sistemski mapi in jih izpiše v poročilo.";

inline constexpr int ClientWidth = 6585;
inline constexpr int ClientHeight = 6330;
inline constexpr Rect Text1Rect{60, 60, 6465, 5685};
inline constexpr Rect Command1Rect{1830, 5820, 2985, 465};

inline constexpr const char* FontFace = "Courier New";
inline constexpr double FontPoints = 9.75;
inline constexpr int FontWeight = 400;
inline constexpr int FontCharset = 238;  // Central European, which has the report's "č"

}  // namespace Form1Design
