#include "window/win32/Dpi.h"

namespace Dpi {

namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// An entry point of user32 that this version of Windows may not have; nullptr then.
template <typename Function>
Function User32Function(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  const FARPROC address = GetProcAddress(user32, name);
  if (address == nullptr) return nullptr;
  // Through void (*)(), which converts to every function pointer type without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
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
  static const auto adjustForDpi =
      User32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
  if (adjustForDpi != nullptr) return adjustForDpi(&rect, style, FALSE, exStyle, dpi) != FALSE;
  // Without per-monitor DPI there is only the system's, and the frame is drawn at it.
  return AdjustWindowRectEx(&rect, style, FALSE, exStyle) != FALSE;
}

}  // namespace Dpi
