// Prints where the window's controls are, in pixels, for the scripts that use the windows with
// the mouse: one line per rectangle, "name left top width height centre-x centre-y", for the
// client area, Text1 and Command1, from the window's design.
//   drvcheck_geometry [--dpi N] [--window WIDTHxHEIGHT]
// At N dots per inch (96 when not given); each edge is rounded to the nearest pixel, as the Win32
// window lays its controls out, which at 96 DPI is also where the Qt window has them. Measured
// from the top left of the client area, or, with --window, of a window of that size around it
// with a frame of equal left, right and bottom borders and the caption on top, as Wine draws the
// frame of a Windows program itself.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "window/Form1Design.h"

namespace {

std::optional<long> Number(std::string_view text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Twips to pixels at dpi, half a pixel away from zero, as MulDiv rounds.
long Pixels(long twips, long dpi) { return (twips * dpi + Form1Design::TwipsPerInch / 2) / Form1Design::TwipsPerInch; }

void Print(const char* name, const Form1Design::Rect& rect, long dpi, long x, long y) {
  const long left = Pixels(rect.left, dpi);
  const long top = Pixels(rect.top, dpi);
  const long width = Pixels(rect.left + rect.width, dpi) - left;
  const long height = Pixels(rect.top + rect.height, dpi) - top;
  std::printf("%s %ld %ld %ld %ld %ld %ld\n", name, x + left, y + top, width, height, x + left + width / 2,
              y + top + height / 2);
}

int Usage() {
  std::fputs("usage: drvcheck_geometry [--dpi N] [--window WIDTHxHEIGHT]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef _WIN32
  // Text mode would end the lines in CR LF.
  if (_setmode(_fileno(stdout), _O_BINARY) == -1) return 1;
#endif
  long dpi = 96;
  std::optional<long> windowWidth;
  std::optional<long> windowHeight;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string_view value = argv[++i];
    if (option == "--dpi") {
      const std::optional<long> number = Number(value);
      if (!number || *number < 24 || *number > 9600) return Usage();
      dpi = *number;
    } else if (option == "--window") {
      const std::size_t x = value.find('x');
      if (x == std::string_view::npos) return Usage();
      windowWidth = Number(value.substr(0, x));
      windowHeight = Number(value.substr(x + 1));
      if (!windowWidth || !windowHeight) return Usage();
    } else {
      return Usage();
    }
  }

  const Form1Design::Rect client{0, 0, Form1Design::ClientWidth, Form1Design::ClientHeight};
  long x = 0;
  long y = 0;
  if (windowWidth) {
    const long border = (*windowWidth - Pixels(client.width, dpi)) / 2;
    x = border;
    y = *windowHeight - Pixels(client.height, dpi) - border;
    if (border < 0 || y < 0) {
      std::fprintf(stderr, "drvcheck_geometry: a window of %ldx%ld pixels is smaller than its client area\n",
                   *windowWidth, *windowHeight);
      return 1;
    }
  }
  Print("client", client, dpi, x, y);
  Print("Text1", Form1Design::Text1Rect, dpi, x, y);
  Print("Command1", Form1Design::Command1Rect, dpi, x, y);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
