// DRVCHECK.EXE's and DRVCHECK.COM's command line: --print, --json, --help (-h, /?), --version
// (-v). The texts, the exit statuses and the error lines are the Linux program's; the report's
// bytes are too (LF line ends, UTF-8), so that a script reads both builds alike.
#pragma once

namespace CommandLine {

// True when there is something on the command line besides the program's name: the window is
// not opened then. Looks at nothing else, so that the window's start costs nothing more.
[[nodiscard]] bool HasOptions(int argc);

// Does what the command line asks and gives the exit status: 0, 1 when the report could not be
// written, 2 for a command line it does not take (with the usage on standard error). Writes to
// the standard handles the program was given; when it was given none (a GUI program started from
// a console), to the console of the process that started it, if there is one.
[[nodiscard]] int Run(int argc, wchar_t** argv);

}  // namespace CommandLine
