// What `drvcheck --json` writes: the report of the prefix being checked as one JSON object
// (docs/json.md).
#pragma once

#include <string>

namespace JsonReport {

// Checks the components once and gives the object's text. The prefix must have a system
// directory (CheckedPrefix::Problem says none is wrong).
[[nodiscard]] std::string Text();

}  // namespace JsonReport
