// Images that lie far into a file: a resource section whose raw data starts near or past 2 GiB,
// a SizeOfImage that asks for more address space than a 32-bit process can count on, a file of
// gigabytes with everything at its start. Written as sparse files (a few KiB on the disk), or
// read from memory with zeros between the parts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/ImageBuilder.h"

namespace TestSupport {

// The version every far image carries; the bytes left at the resource section's first place
// carry DecoyVersion instead, so that a reader that reads there shows it.
inline constexpr VersionParts FarVersion{2, 40, 4512, 1};

struct FarImage {
  std::string name;
  Bytes head;                   // from offset 0
  std::uint64_t farOffset = 0;  // where farBytes is; 0 for none
  Bytes farBytes;
  std::uint64_t size = 0;      // of the whole file
  bool inSystemReach = false;  // whether the system reads it as the project's reader does
};

[[nodiscard]] std::vector<FarImage> FarImages();

// The byte at offset: head, farBytes, or the zeros between and after them.
[[nodiscard]] bool ReadFar(const FarImage& image, std::uint64_t offset, std::span<std::uint8_t> out);

// Writes the image to path as a sparse file; false on any failure (a file system that cannot
// hold a file of that size among them).
[[nodiscard]] bool WriteSparseFile(const std::filesystem::path& path, const FarImage& image);

}  // namespace TestSupport
