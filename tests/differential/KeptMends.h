// How a file on which the reader and the system's VERSION.DLL answer differently is judged: by
// what the system answered, never by the reader's reason for its own answer nor by the field a
// mutant changed. Where the system gives the file's own fixed file information, any other answer
// of the reader is a disagreement; where it gives something plainly wrong (bytes of the key, of
// what follows the block, or bytes that are not in the file, taken for the version; or it fails),
// the reader's "" is a kept mend (docs/reader.md, the table of mends); anything else is a
// disagreement.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "image/SystemReach.h"
#include "image/VersionResource.h"
#include "tests/differential/SystemProbe.h"

namespace Differential {

// What the system's root value is.
enum class SystemRecord : std::uint8_t {
  None,           // no version ("")
  Genuine,        // the file version of a record of the file's (one with the signature FEEF04BD)
  KeyCharacters,  // the value lies before where the whole key puts it: the key's characters
  Misplaced,      // the value lies after it: padding or the record's own fields taken for it
  PastTheBlock,   // the version's bytes reach past the block's wLength (padding, another block)
  NotInTheFile,   // the version's bytes are not the file's (converted, the system's own mark)
  Other,          // a version made of the file's bytes, in the block, without the signature
  Failed,         // the system crashed, hung, or read or wrote outside its buffer
};

[[nodiscard]] const char* RecordName(SystemRecord record);

// Whether the system's answer is plainly wrong: the reader's "" there is a mend, and the
// reader giving the same version is a fault of its own.
[[nodiscard]] bool PlainlyWrong(SystemRecord record);

[[nodiscard]] SystemRecord JudgeRecord(std::span<const std::uint8_t> file, const SystemAnswer& answer);

enum class Verdict : std::uint8_t {
  Agreement,     // the same answer, and not a plainly wrong one
  Mend,          // the system's answer is plainly wrong and the reader gives ""
  Disagreement,  // anything else, the reader taking a plainly wrong answer among them
};

[[nodiscard]] Verdict Judge(SystemRecord record, const std::string& system, const std::string& ours);

// Why the reader finds no version in a file, read with these languages: shown beside an example.
[[nodiscard]] Image::Refusal WhyNoVersion(std::span<const std::uint8_t> file, const Image::LanguageOrder& languages);

// Whether the system maps the image of this file only while its process has the address space
// free (a SizeOfImage of 256 MiB up to 2 GiB): its answer then depends on the process, not on
// the file, and both builds give no version (docs/security.md).
[[nodiscard]] bool MappedOnlyWithRoomToSpare(std::span<const std::uint8_t> file, const Image::LanguageOrder& languages);

}  // namespace Differential
