// The report in the two forms that scripts read, the same in both builds: the text of --print
// and the JSON object of --json (docs/json.md, docs/json-schema.json). Both are made from the
// rows of one Module1::CheckComponents pass.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "version/Module1.h"

namespace ReportOutput {

// The version of the JSON layout; a change that a reader of version 1 would misread raises it.
inline constexpr int JsonFormatVersion = 1;

// The report text with LF line ends: what --print writes, in both builds.
[[nodiscard]] std::string PrintText(const std::vector<Module1::ReportRow>& rows);

// What the JSON says beside the components.
struct JsonHeader {
  std::string programVersion;
  std::string systemDirectory;        // Module1::SystemDir as the report used it
  std::optional<std::string> prefix;  // the Wine prefix, on Linux
};

// The report as one JSON object, keys in a fixed order. A program that has more to say about a
// component (the Linux --details) adds it to that component's object under "details" before
// JsonText.
[[nodiscard]] nlohmann::ordered_json JsonObject(const JsonHeader& header, const std::vector<Module1::ReportRow>& rows);

// The object as UTF-8 text, indented by two spaces, ending in LF. Bytes of a string that are not
// valid UTF-8 (a directory's name on Linux is bytes) each become U+FFFD, so that the output is
// always valid JSON.
[[nodiscard]] std::string JsonText(const nlohmann::ordered_json& object);

}  // namespace ReportOutput
