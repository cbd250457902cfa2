/*
 * Reads the shown cursor through XFixes and polls it by serial number, so a caller can note the
 * serial, cause a change and wait for a different one. The other functions work on the display of
 * a non-empty connection from Open.
 */
#include "tests/window/qt/ServerCursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <thread>

namespace ServerCursor {

Connection Open() {
  Connection display(XOpenDisplay(nullptr), XCloseDisplay);
  int eventBase = 0;
  int errorBase = 0;
  int major = 2;
  int minor = 0;
  // XFixes expects a client to state its version before other requests; major and minor go in as
  // 2.0 and come back as the server's answer.
  if (!display || !XFixesQueryExtension(display.get(), &eventBase, &errorBase) ||
      !XFixesQueryVersion(display.get(), &major, &minor)) {
    return {nullptr, XCloseDisplay};
  }
  return display;
}

std::optional<unsigned long> Shown(Display* display) {
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (image == nullptr) return std::nullopt;
  const unsigned long serial = image->cursor_serial;
  XFree(image);
  return serial;
}

std::optional<unsigned long> AwaitOtherThan(Display* display, unsigned long other, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto shown = Shown(display);
    if (shown && *shown != other) return shown;
    // Checked after asking, so even a zero limit asks once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void MovePointer(Display* display, unsigned long window, int x, int y) {
  XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
  XSync(display, False);
}

}  // namespace ServerCursor
