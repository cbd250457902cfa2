// The DPI in force for a window. Windows before 10 lack the per-window calls, so they are looked
// up at run time and the system-wide DPI stands in where they are missing.
#pragma once

#include <windows.h>

namespace Dpi {

inline constexpr UINT Default = 96;

// The DPI of the screen as a whole, the one that system metrics are given in.
[[nodiscard]] UINT System();

// The DPI that the window is shown at.
[[nodiscard]] UINT ForWindow(HWND window);

// Grows a client rectangle to the window rectangle for the style at dpi; false on failure.
[[nodiscard]] bool AdjustWindowRect(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);

}  // namespace Dpi
