// Prints the report exactly as the window receives it, for the tests that compare what a person
// sees in the window with it. The bytes are written unchanged, CR LF line ends included.
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "winapi/Win32Api.h"
#endif

#include "version/Module1.h"

#ifdef _WIN32
extern "C" int mainCRTStartup();
extern "C" int DrvcheckPrintReportStartup();

// The program's entry point, before the C run-time's: DLLs from the system directory only, as in
// DRVCHECK.EXE, so that nothing planted beside this program or in its working directory runs.
extern "C" __attribute__((force_align_arg_pointer)) int DrvcheckPrintReportStartup() {
  if (!Win32::LoadDllsFromSystemDirectoryOnly()) return 1;
  return mainCRTStartup();
}
#endif

int main() {
#ifdef _WIN32
  // Text mode would turn every LF into CR LF.
  if (_setmode(_fileno(stdout), _O_BINARY) == -1) return 1;
#endif
  const std::string report = Module1::BuildReport();
  if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size()) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
