// Prints the report exactly as the window receives it, for the tests that compare what a person
// sees in the window with it. The bytes are written unchanged, CR LF line ends included.
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "version/Module1.h"

int main() {
#ifdef _WIN32
  // Text mode would turn every LF into CR LF.
  if (_setmode(_fileno(stdout), _O_BINARY) == -1) return 1;
#endif
  const std::string report = Module1::BuildReport();
  if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size()) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
