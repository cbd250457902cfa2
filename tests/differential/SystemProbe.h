// The system's answers for a list of files: the Windows build's probe under Wine, started again
// after the last line it answered whenever the system's reader takes it down or hangs on a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Differential {

struct SystemAnswer {
  // Answered, or how the system's reader failed on the file: it took the process down, gave no
  // answer in time, asked for a buffer larger than any version block needs, wrote past the
  // buffer it was given, pointed the root value outside it, or answered from bytes of the buffer
  // that it never wrote.
  enum class Outcome { Answered, Crashed, Hung, Oversize, Overrun, Outside, Unwritten };
  Outcome outcome = Outcome::Answered;
  std::string system;  // VERSION.DLL's own answer: the version text, or "" for no version
  std::string build;   // the Windows build's FileVersionText
  // Where the system's root value lies, when it gave one: its offset in the data call's buffer
  // and its length, the record's bytes (as far as the value reaches, at most the 52 of one)
  // and the buffer's first bytes (at least as far as the record's end, when it is near).
  bool hasValue = false;
  std::size_t valueOffset = 0;
  std::size_t valueLength = 0;
  std::vector<std::uint8_t> record;
  std::vector<std::uint8_t> head;
};

struct ProbeCommand {
  std::string wineRun;           // scripts/wine-run
  std::string probe;             // drvcheck_version_probe.exe
  std::string workingDirectory;  // inside the Windows build tree, whose Wine prefix is used
  // No answer to one file in this long is a hang. Ample: a file takes milliseconds, and the
  // verdict must not depend on the machine's speed.
  std::chrono::seconds fileTimeout{60};
};

// Answers for every path in windowsPaths (in order), read under locale (LANG and LC_ALL).
[[nodiscard]] std::vector<SystemAnswer> AskSystem(const ProbeCommand& command,
                                                  const std::vector<std::string>& windowsPaths,
                                                  const std::string& listFile, const std::string& locale);

}  // namespace Differential
