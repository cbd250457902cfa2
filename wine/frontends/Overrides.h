// The WINEDLLOVERRIDES text that a front-end makes of its configuration at launch. Wine reads it
// as it reads the variable itself; only how each front-end builds it is here.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Wine::Frontends {

// name -> value as the configuration holds them, in its order; nothing for a value that is
// null or not text.
using OverrideEntries = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Bottles: the WINEDLLOVERRIDES of the bottle's Environment_Variables (when it has one), then
// ';' and each DLL_Overrides entry as "name=value" (a null value as Python prints it, "None"),
// then "winemenubuilder=''", all joined with ';'.
[[nodiscard]] std::string BottlesOverrides(const std::optional<std::string>& environmentValue,
                                           const OverrideEntries& dllOverrides);

// Lutris: the words builtin and native become b and n and disabled nothing, after the spaces
// are dropped; a value that is then not one of n,b b,n b n d or empty is left out (Lutris logs
// it); winemenubuilder is always disabled. The names are grouped by value, in the order
// n,b b,n b n d and disabled, sorted within each group: "a,b=n,b;c=b;winemenubuilder=".
// A name given twice keeps its last value.
[[nodiscard]] std::string LutrisOverrides(const OverrideEntries& overrides);

}  // namespace Wine::Frontends
