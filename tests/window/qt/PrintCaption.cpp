// Prints the window's caption: the text that the desktop entry, the metainfo and the manual page
// must give, as check-install compares.
#include <cstdio>

#include "window/Form1Design.h"

int main() { return std::puts(Form1Design::Caption) >= 0 ? 0 : 1; }
