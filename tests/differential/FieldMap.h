// Where the fields that a version-resource reader looks at lie in one intact image, found by
// walking it as the published PE/COFF, NE and VS_VERSIONINFO layouts describe, and which values
// of each one are worth trying: the ones that point just inside and just outside the file, the
// section, the resource and the block.
//
// This walk is the mutant generator's own and shares nothing with the reader under test, so
// that a wrong constant in one of them shows up as a disagreement instead of being agreed with.
// It expects a well-formed image (the bases) and names nothing it cannot find.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Differential {

struct Field {
  std::string name;    // the group it is reported under: "PE section(resources).PointerToRawData"
  std::size_t offset;  // in the file
  int width;           // 1, 2 or 4 bytes, little-endian
  // Values that matter for this field in this file, besides the boundary values of its width
  // (0, 1, all ones, the high bit, the intact value ± 1): each is also tried ± 1.
  std::vector<std::uint64_t> points;
};

// Bytes of the file that a reader parses: headers, tables, directories, the block's header and
// root value. Random changes go there.
struct Region {
  std::size_t begin;
  std::size_t end;
};

struct FieldMap {
  std::vector<Field> fields;
  std::vector<Region> regions;
};

[[nodiscard]] FieldMap MapFields(std::span<const std::uint8_t> image);

}  // namespace Differential
