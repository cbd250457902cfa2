// Prints the number of lines of the report: 49, whatever the system holds.
#include <algorithm>
#include <cstdio>
#include <string>

#include "version/Module1.h"

int main() {
  const std::string report = Module1::BuildReport();
  std::printf("%d\n", static_cast<int>(std::count(report.begin(), report.end(), '\n')));
  return 0;
}
