// Where the reader keeps to its own answer although the system's VERSION.DLL gives another, each
// because the system's answer is plainly wrong: the table of the README, "How the reader treats
// odd files". A disagreement is one of them when the reader's own account of the file says so
// (why it refuses it, or what its block holds), never by the field that a mutant changed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/VersionResource.h"

namespace Differential {

struct MendRow {
  const char* name;
  const char* reason;
};

// Why the reader finds no version in a file, read with these languages.
[[nodiscard]] Image::Refusal WhyNoVersion(std::span<const std::uint8_t> file, const Image::LanguageOrder& languages);

// Every row, in the README's order.
[[nodiscard]] const std::vector<MendRow>& MendTable();

// The mend that explains the system answering system and the reader ours for this file, read
// with these languages, if any.
[[nodiscard]] std::optional<MendRow> KeptMend(std::span<const std::uint8_t> file, const Image::LanguageOrder& languages,
                                              const std::string& system, const std::string& ours);

}  // namespace Differential
