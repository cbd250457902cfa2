// The version report: where the system directory is, what version each listed component has,
// and the report text that lists them side by side with the recommended versions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace Module1 {

using Platform::VS_FIXEDFILEINFO;

// The system directory, ending in the path separator once LoadSystemDir has run. When the system
// gives none: the bare separator on Windows (the root of the current drive), and empty on the
// stand-ins, where the report then reads nothing.
extern std::string SystemDir;

// Reads the system directory afresh into SystemDir.
void LoadSystemDir();

// Copies the file's fixed file information into info; false (info untouched) when the file has
// none, or when what the platform calls give back does not hold together: a size too small for a
// block header, a block longer than the buffer it came in, a value that does not lie inside that
// buffer. Errors of the platform calls are not caught here.
[[nodiscard]] bool ReadFixedFileInfo(const std::string& path, VS_FIXEDFILEINFO& info);

// The version text of a root value of length bytes at value (none when value is null): the file
// version of the record that the value fills as far as it reaches, the rest zero, as its four
// parts in decimal run together.
[[nodiscard]] std::string RootValueText(const void* value, std::size_t length);

// The file's version as its four parts in decimal, run together ("24045121" for 2.40.4512.1),
// or "" when it has no readable version, whatever the reason. Never throws.
[[nodiscard]] std::string FileVersionText(const std::string& path);

// One component as the report lists it: its file name, the recommended text and the found text.
struct ReportRow {
  std::string_view fileName;
  std::string_view recommendedVersion;
  std::string foundVersion;
};

// Reads the system directory afresh into SystemDir, then the found text of every component, in
// report order. What BuildReport lists, for whoever writes the report in another form.
[[nodiscard]] std::vector<ReportRow> CheckComponents();

// The report text of these rows: a header line and one line per row, each ending in CR LF.
[[nodiscard]] std::string ReportText(const std::vector<ReportRow>& rows);

// The whole report: a header line and one line per component, each ending in CR LF.
[[nodiscard]] std::string BuildReport();

}  // namespace Module1
