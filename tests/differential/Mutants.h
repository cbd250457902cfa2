// The files of the differential: intact bases (the fixture builder's images and a few real DLLs
// of Wine's installation) and mutants of them, each made again from a small recipe so that a run
// of 100,000 never holds more than one batch of files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/differential/FieldMap.h"
#include "tests/support/ImageBuilder.h"

namespace Differential {

using TestSupport::Bytes;

struct Base {
  std::string name;
  Bytes bytes;
  FieldMap map;
  bool choice = false;      // a base of the language choices: read under every locale
  bool intactOnly = false;  // read as it is, never changed: each field of it is set already
};

// The builder's bases and the real DLLs found under wineDlls (the folders of Wine's 32-bit and
// 64-bit PE modules); the choice bases (several languages, sublanguages of one primary
// language, unsorted directories) last.
[[nodiscard]] std::vector<Base> MakeBases(const std::vector<std::string>& wineDllFolders);

enum class MutationKind : std::uint8_t { Intact, Field, Truncation, Random, Choice };

struct Recipe {
  std::uint32_t base = 0;
  MutationKind kind = MutationKind::Intact;
  std::uint32_t field = 0;  // Field: index into the base's map; Truncation: the length
  std::uint64_t value = 0;  // Field: the value; Random: the seed of the changes
  std::uint8_t locale = 0;  // index into Locales
};

struct Mutant {
  Bytes bytes;
  std::string group;   // the field it changes ("PE data entry(first).Size"), or how it was made
  std::string change;  // what was done to the base, for the report
};

// The locales the files are read under: the first for every mutant, all of them for the
// choice bases.
extern const std::vector<std::string> Locales;

// Every recipe of a run of about count mutants, in a fixed order for a given seed: the field
// values, truncations and choices of every base, then seeded random changes; a seeded sample
// of them all when count is smaller, each choice then read under two locales.
[[nodiscard]] std::vector<Recipe> MakeRecipes(const std::vector<Base>& bases, std::size_t count, std::uint64_t seed);

[[nodiscard]] Mutant Materialize(const std::vector<Base>& bases, const Recipe& recipe);

}  // namespace Differential
