#include "window/win32/Dpi.h"

#include "winapi/Win32Api.h"

namespace Dpi {

namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// An entry point of user32 that this version of Windows may not have; nullptr then.
template <typename Function>
Function User32Function(const char* name) {
  return Win32::EntryPoint<Function>(GetModuleHandleW(L"user32.dll"), name);
}

}  // namespace

UINT System() {
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) return Default;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : Default;
}

UINT ForWindow(HWND window) {
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (getDpiForWindow != nullptr) {
    const UINT dpi = getDpiForWindow(window);
    if (dpi != 0) return dpi;
  }
  return System();
}

bool AdjustWindowRect(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
  static const auto adjustForDpi = User32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
  if (adjustForDpi != nullptr) return adjustForDpi(&rect, style, FALSE, exStyle, dpi) != FALSE;
  // Without per-monitor DPI there is only the system's, and the frame is drawn at it.
  return AdjustWindowRectEx(&rect, style, FALSE, exStyle) != FALSE;
}

}  // namespace Dpi
