#include "tests/differential/KeptMends.h"

#include <algorithm>

#include "image/Formats.h"
#include "image/VersionResource.h"

namespace Differential {
namespace {

using namespace Image::Format;

constexpr std::uint8_t Signature[] = {0xBD, 0x04, 0xEF, 0xFE};  // VS_FIXEDFILEINFO's dwSignature

Image::FileSource Source(std::span<const std::uint8_t> file) {
  return {file.size(),
          [file](std::uint64_t offset, std::span<std::uint8_t> out) {
            if (offset > file.size() || out.size() > file.size() - offset) return false;
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
            return true;
          },
          {}};
}

bool InFile(std::span<const std::uint8_t> file, std::span<const std::uint8_t> bytes) {
  return std::search(file.begin(), file.end(), bytes.begin(), bytes.end()) != file.end();
}

// Whether the record is one of the file's own (one with the signature FEEF04BD), as far as it
// goes: its file version the same, and at most one run of 4 bytes other (where the system's
// mark, written at wLength, can land on the signature or a later field).
bool OneOfTheFilesRecords(std::span<const std::uint8_t> file, std::span<const std::uint8_t> record) {
  for (auto at = file.begin();
       (at = std::search(at, file.end(), std::begin(Signature), std::end(Signature))) != file.end(); ++at) {
    const auto offset = static_cast<std::size_t>(at - file.begin());
    if (file.size() - offset < record.size()) return false;
    std::size_t first = record.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (record[i] == at[static_cast<std::ptrdiff_t>(i)]) continue;
      first = std::min(first, i);
      last = i;
    }
    if (first == record.size()) return true;
    const bool versionSame = last < FixedFileInfo_FileVersionMS || first >= FixedFileInfo_FileVersionEnd;
    if (versionSame && last - first < 4) return true;
  }
  return false;
}

}  // namespace

const char* RecordName(SystemRecord record) {
  switch (record) {
    case SystemRecord::None: return "no version";
    case SystemRecord::Genuine: return "the file's own record";
    case SystemRecord::KeyCharacters: return "key characters as the version";
    case SystemRecord::Misplaced: return "padding or fields as the version";
    case SystemRecord::PastTheBlock: return "bytes past the block as the version";
    case SystemRecord::NotInTheFile: return "bytes not in the file as the version";
    case SystemRecord::Other: return "a record without the signature";
    case SystemRecord::Failed: return "the system fails";
  }
  return "?";
}

bool PlainlyWrong(SystemRecord record) {
  return record == SystemRecord::KeyCharacters || record == SystemRecord::Misplaced ||
         record == SystemRecord::PastTheBlock || record == SystemRecord::NotInTheFile || record == SystemRecord::Failed;
}

SystemRecord JudgeRecord(std::span<const std::uint8_t> file, const SystemAnswer& answer) {
  if (answer.outcome != SystemAnswer::Outcome::Answered) return SystemRecord::Failed;
  if (answer.system.empty() || !answer.hasValue) return SystemRecord::None;
  const std::span<const std::uint8_t> record(answer.record);
  // The version's bytes: the first 16 of the record, as far as the value reaches.
  const std::span<const std::uint8_t> version =
      record.first(std::min<std::size_t>(record.size(), FixedFileInfo_FileVersionEnd));
  if (record.size() >= FixedFileInfo_FileVersionEnd && OneOfTheFilesRecords(file, record)) return SystemRecord::Genuine;
  const bool signed_ = record.size() >= 4 && std::equal(std::begin(Signature), std::end(Signature), record.begin());
  const std::span<const std::uint8_t> head(answer.head);
  if (head.size() > VersionBlock_FormByte && !signed_) {
    const std::uint8_t form = head[VersionBlock_FormByte];
    const bool is16 = form >= VersionBlock_FirstKeyCharacter && form <= VersionBlock_LastKeyCharacter;
    const std::size_t inPlace = is16 ? RootValue16 : RootValue32;
    if (answer.valueOffset < inPlace) return SystemRecord::KeyCharacters;
    if (answer.valueOffset > inPlace) return SystemRecord::Misplaced;
  }
  if (head.size() >= 2) {
    const std::size_t wLength = head[0] | std::size_t{head[1]} << 8;
    if (answer.valueOffset + version.size() > wLength) return SystemRecord::PastTheBlock;
  }
  if (!InFile(file, version)) return SystemRecord::NotInTheFile;
  return SystemRecord::Other;
}

Verdict Judge(SystemRecord record, const std::string& system, const std::string& ours) {
  if (PlainlyWrong(record)) return ours.empty() ? Verdict::Mend : Verdict::Disagreement;
  return system == ours ? Verdict::Agreement : Verdict::Disagreement;
}

Image::Refusal WhyNoVersion(std::span<const std::uint8_t> file, const Image::LanguageOrder& languages) {
  return Image::FindVersionResource(Source(file), languages).why();
}

bool MappedOnlyWithRoomToSpare(std::span<const std::uint8_t> file, const Image::LanguageOrder& languages) {
  return Image::FindVersionResourceInSystemReach(Source(file), languages).why() == Image::Refusal::ImageTooLarge;
}

}  // namespace Differential
