#include "version/Module1.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "version/Components.h"

namespace Module1 {

std::string SystemDir;

namespace {

constexpr Platform::UINT SystemDirBufferSize = 150;
// A directory that changes between calls could keep asking for more; after this many tries the
// last buffer is taken as it stands.
constexpr int SystemDirAttempts = 3;

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view Header = "Ime                 Priporočeno    Trenutno";
constexpr std::size_t NameFieldWidth = 16;
// Spaces between the name's field and the recommended version's.
constexpr std::size_t RecommendedIndent = 4;
constexpr std::size_t RecommendedFieldWidth = 19;
// Four 16-bit parts in decimal.
constexpr std::size_t MostVersionText = 20;
static_assert(MostVersionText == 4 * (std::numeric_limits<std::uint16_t>::digits10 + 1));

// Length in characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t CharacterCount(std::string_view text) {
  const auto isAscii = [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; };
  const auto startsCharacter = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  // The bytes before the first that is not ASCII are a character each, and are only counted.
  const auto rest = std::find_if_not(text.begin(), text.end(), isAscii);
  return static_cast<std::size_t>(rest - text.begin()) +
         static_cast<std::size_t>(std::count_if(rest, text.end(), startsCharacter));
}

// The spaces after text that pad it to width characters.
std::size_t Padding(std::string_view text, std::size_t width) {
  const std::size_t length = CharacterCount(text);
  return length < width ? width - length : 0;
}

// The fixed part of a version block in its longer, 32-bit form: wLength, wValueLength and wType.
// A buffer that does not hold even that is no block.
constexpr std::size_t BlockHeaderSize = 6;
// Room for a version block as most files have one (Wine's are all under 1 KiB): the blocks of a
// whole check are read into one allocation, which only a longer block makes anew.
constexpr std::size_t BlockRoom = 1024;

// A block whose own length (its first little-endian word) claims more than the buffer holds is
// taken as far as the buffer reaches: VerQueryValueA walks the block by that length, and must not
// walk past the buffer. The buffer holds at least BlockHeaderSize bytes.
void LimitBlockLength(std::vector<unsigned char>& block) {
  const std::size_t length = static_cast<std::size_t>(block[0] | block[1] << 8);
  if (length <= block.size()) return;
  block[0] = static_cast<unsigned char>(block.size() & 0xFF);
  block[1] = static_cast<unsigned char>(block.size() >> 8 & 0xFF);
}

std::uint16_t HighWord(Platform::DWORD value) { return static_cast<std::uint16_t>(value >> 16); }
std::uint16_t LowWord(Platform::DWORD value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

// The version text of a record: the four parts of its file version in decimal, run together,
// written into room for the longest such text and copied out once.
std::string VersionText(const VS_FIXEDFILEINFO& info) {
  std::array<char, MostVersionText> text{};
  char* end = text.data();
  for (std::uint16_t part : {HighWord(info.dwFileVersionMS), LowWord(info.dwFileVersionMS),
                             HighWord(info.dwFileVersionLS), LowWord(info.dwFileVersionLS)}) {
    end = std::to_chars(end, text.data() + text.size(), part).ptr;
  }
  return std::string(text.data(), end);
}

}  // namespace

void LoadSystemDir() {
  std::string buffer(SystemDirBufferSize, ' ');
  auto length = Platform::GetSystemDirectoryA(buffer.data(), static_cast<Platform::UINT>(buffer.size()));
  // A deep directory does not fit: the call said how much room it needs, so ask again with that.
  for (int attempt = 1; attempt < SystemDirAttempts && length >= buffer.size(); ++attempt) {
    buffer.assign(length, ' ');
    length = Platform::GetSystemDirectoryA(buffer.data(), static_cast<Platform::UINT>(buffer.size()));
  }
  buffer.resize(std::min<std::size_t>(length, buffer.size()));

  std::string dir = Platform::AnsiToText(buffer);
  if (dir.empty() && !Platform::RootStandsInForNoSystemDirectory) {
    SystemDir.clear();
    return;
  }
  if (dir.empty() || dir.back() != Platform::PathSeparator) dir += Platform::PathSeparator;
  SystemDir = std::move(dir);
}

namespace {

// ReadFixedFileInfo, with the buffer for the block given: a check reads every file into one.
bool ReadFixedFileInfoInto(const std::string& path, VS_FIXEDFILEINFO& info, std::vector<unsigned char>& resource) {
  std::string converted;
  if constexpr (!Platform::TextIsAnsi) converted = Platform::TextToAnsi(path);
  const std::string& fileName = Platform::TextIsAnsi ? path : converted;
  if (fileName.find('\0') != std::string::npos) return false;

  // What the three calls give back is taken no more on trust than the file itself: VerQueryValueA
  // is handed only a block that lies in the buffer as far as its own length says, and its answer
  // is used only where what is copied of it lies inside the buffer, so that nothing is ever read
  // from beyond it.
  Platform::DWORD handle = 0;
  const Platform::DWORD size = Platform::GetFileVersionInfoSizeA(fileName.c_str(), &handle);
  if (size < BlockHeaderSize) return false;

  // Zeros to start with: what the data call leaves unwritten is no stale memory.
  resource.assign(size, 0);
  if (!Platform::GetFileVersionInfoA(fileName.c_str(), handle, size, resource.data())) return false;
  LimitBlockLength(resource);

  void* value = nullptr;
  Platform::UINT length = 0;
  if (!Platform::VerQueryValueA(resource.data(), "\\", &value, &length)) return false;
  // Where the value starts, counted from the buffer's start; an address before the buffer wraps
  // round to more than its size.
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(value) -
                                reinterpret_cast<std::uintptr_t>(resource.data());
  // A short root block fills only the front of the record; a longer one is cut to the record.
  const std::size_t count = std::min<std::size_t>(length, sizeof info);
  if (value == nullptr || offset > resource.size() || count > resource.size() - offset) return false;
  if (count > 0) std::memcpy(&info, resource.data() + offset, count);
  return true;
}

// FileVersionText, with the buffer for the block given.
std::string VersionTextInto(const std::string& path, std::vector<unsigned char>& resource) {
  VS_FIXEDFILEINFO info{};
  try {
    if (!ReadFixedFileInfoInto(path, info, resource)) return "";
    return VersionText(info);
  } catch (...) {
    // Whatever went wrong on the way (a library that would not load, memory), the file simply
    // has no readable version.
    return "";
  }
}

}  // namespace

bool ReadFixedFileInfo(const std::string& path, VS_FIXEDFILEINFO& info) {
  std::vector<unsigned char> resource;
  return ReadFixedFileInfoInto(path, info, resource);
}

std::string RootValueText(const void* value, std::size_t length) {
  VS_FIXEDFILEINFO info{};
  if (value != nullptr) std::memcpy(&info, value, std::min(length, sizeof info));
  return VersionText(info);
}

std::string FileVersionText(const std::string& path) {
  std::vector<unsigned char> resource;
  return VersionTextInto(path, resource);
}

std::vector<ReportRow> CheckComponents() {
  LoadSystemDir();
  std::vector<ReportRow> rows;
  rows.reserve(Components.size());
  // The directory stays at the front of the path; only the name after it changes.
  std::string path;
  path.reserve(SystemDir.size() + FileNameWidth);
  path = SystemDir;
  std::vector<unsigned char> resource;
  resource.reserve(BlockRoom);
  for (const Component& component : Components) {
    ReportRow& row = rows.emplace_back(ReportRow{component.fileName, component.recommendedVersion, {}});
    // Without a system directory there is nothing to read: no file is looked for anywhere.
    if (SystemDir.empty()) continue;
    path.replace(SystemDir.size(), std::string::npos, component.fileName);
    row.foundVersion = VersionTextInto(path, resource);
  }
  return rows;
}

std::string ReportText(const std::vector<ReportRow>& rows) {
  std::string report;
  report.reserve(Header.size() + LineEnd.size() +
                 rows.size() * (NameFieldWidth + RecommendedFieldWidth + MostVersionText + LineEnd.size()));
  report += Header;
  report += LineEnd;
  for (const ReportRow& row : rows) {
    // Where each field starts in the line: after the one before it, its padding and the indent.
    const std::size_t recommendedAt = row.fileName.size() + Padding(row.fileName, NameFieldWidth) + RecommendedIndent;
    const std::size_t foundAt = recommendedAt + row.recommendedVersion.size() +
                                Padding(row.recommendedVersion, RecommendedFieldWidth - RecommendedIndent);
    const std::size_t lineEndAt = foundAt + row.foundVersion.size();
    // The line as spaces, each field copied over them where it starts.
    const std::size_t start = report.size();
    report.append(lineEndAt + LineEnd.size(), ' ');
    char* const line = report.data() + start;
    std::copy(row.fileName.begin(), row.fileName.end(), line);
    std::copy(row.recommendedVersion.begin(), row.recommendedVersion.end(), line + recommendedAt);
    std::copy(row.foundVersion.begin(), row.foundVersion.end(), line + foundAt);
    std::copy(LineEnd.begin(), LineEnd.end(), line + lineEndAt);
  }
  return report;
}

std::string BuildReport() { return ReportText(CheckComponents()); }

}  // namespace Module1
