#include "FakePlatform.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Fake {
namespace {

State state;

// What the data call puts after wLength and wValueLength, so that VerQueryValueA can tell its
// own blocks.
constexpr std::uint32_t BufferMarker = 0x46414B45;

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  for (std::size_t i = 0; i < 2; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

const std::vector<std::uint8_t> RecordElsewhere = FixedFileInfo(9, 9, 9, 9);

State& Reset() {
  state = State{};
  return state;
}

std::vector<std::uint8_t> FixedFileInfo(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  std::vector<std::uint8_t> bytes(52, 0);
  PutU32(bytes, 0, 0xFEEF04BD);
  PutU32(bytes, 4, 0x00010000);
  PutU32(bytes, 8, static_cast<std::uint32_t>(a) << 16 | b);
  PutU32(bytes, 12, static_cast<std::uint32_t>(c) << 16 | d);
  PutU32(bytes, 16, 0x00630063);  // product version 99.99.99.99, never shown
  PutU32(bytes, 20, 0x00630063);
  return bytes;
}

}  // namespace Fake

namespace Platform {

UINT GetSystemDirectoryA(char* buffer, UINT size) {
  auto& s = Fake::state;
  s.systemDirSizesAsked.push_back(size);
  if (s.systemDirAnswers.empty()) return 0;
  const std::size_t call = std::min(s.systemDirSizesAsked.size(), s.systemDirAnswers.size()) - 1;
  const Fake::SystemDirAnswer& answer = s.systemDirAnswers[call];
  if (answer.fail) return 0;
  const auto length = static_cast<UINT>(answer.dir.size());
  if (length >= size) return length + 1;
  std::memcpy(buffer, answer.dir.c_str(), length + 1);
  return length;
}

DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle) {
  auto& s = Fake::state;
  s.sizeCalls.emplace_back(fileName);
  *handle = 0;
  const auto found = s.files.find(fileName);
  if (found == s.files.end()) return 0;
  const Fake::VersionFile& file = found->second;
  if (file.throwOnSize) throw std::runtime_error("library not loaded");
  return file.sizeAnswer.value_or(static_cast<DWORD>(Fake::BlockHeaderSize + file.rootValue.size()));
}

// Writes the block, or as much of it as size holds, as the system's data call does.
BOOL GetFileVersionInfoA(const char* fileName, DWORD, DWORD size, void* data) {
  const auto found = Fake::state.files.find(fileName);
  if (found == Fake::state.files.end() || found->second.failData) return 0;
  const Fake::VersionFile& file = found->second;
  std::vector<std::uint8_t> block(Fake::BlockHeaderSize);
  const auto blockSize = static_cast<std::uint16_t>(Fake::BlockHeaderSize + file.rootValue.size());
  Fake::PutU16(block, 0, file.blockLength.value_or(blockSize));
  Fake::PutU16(block, 2, static_cast<std::uint16_t>(file.rootValue.size()));
  Fake::PutU32(block, 4, Fake::BufferMarker);
  block.insert(block.end(), file.rootValue.begin(), file.rootValue.end());
  std::memcpy(data, block.data(), std::min<std::size_t>(size, block.size()));
  return 1;
}

BOOL VerQueryValueA(const void* block, const char* subBlock, void** value, UINT* length) {
  if (std::string(subBlock) != "\\") return 0;
  // Nothing past the block's own length is read, which is as far as the caller vouches for.
  const auto* header = static_cast<const std::uint8_t*>(block);
  Fake::state.queriedBlockLengths.push_back(static_cast<std::uint16_t>(header[0] | header[1] << 8));
  if ((header[0] | header[1] << 8) < static_cast<int>(Fake::BlockHeaderSize)) return 0;
  std::uint32_t marker = 0;
  std::memcpy(&marker, header + 4, 4);
  if (marker != Fake::BufferMarker) return 0;
  // The block does not say which file it came from; the last size call does.
  const auto& file = Fake::state.files.at(Fake::state.sizeCalls.back());
  if (file.failQuery) return 0;
  auto* bytes = static_cast<std::uint8_t*>(const_cast<void*>(block));
  if (file.queryAddress) {
    *value = const_cast<void*>(*file.queryAddress);
  } else {
    // Only an address is made here, never read through: the caller must check it first.
    const auto offset = file.queryOffset.value_or(static_cast<std::ptrdiff_t>(Fake::BlockHeaderSize));
    *value = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(bytes) + static_cast<std::uintptr_t>(offset));
  }
  *length = file.queryLength.value_or(static_cast<UINT>(file.rootValue.size()));
  return 1;
}

std::string TextToAnsi(std::string_view text) { return std::string(text); }
std::string AnsiToText(std::string_view ansi) { return std::string(ansi); }

}  // namespace Platform
