/*
 * Turns configured DLL overrides into one text of name=value items joined with ';'. The Bottles
 * form keeps entries in the order given and does not check their values, while the Lutris form
 * normalises values, then groups names by them. Both add their own winemenubuilder entry after the
 * configured ones.
 */
#include "wine/frontends/Overrides.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

namespace Wine::Frontends {
namespace {

// Scanning resumes after each match in the source, so inserted text is never searched again; from
// must not be empty, or the loop would never advance.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string result;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
    result.append(text, at, found - at);
    result += to;
  }
  result.append(text, at, std::string::npos);
  text = std::move(result);
}

}  // namespace

std::string BottlesOverrides(const std::optional<std::string>& environmentValue, const OverrideEntries& dllOverrides) {
  std::vector<std::string> parts;
  for (const auto& [name, value] : dllOverrides) parts.push_back(name + "=" + value.value_or("None"));
  parts.emplace_back("winemenubuilder=''");
  std::string text;
  // A value that is present but empty still contributes its ';'.
  if (environmentValue) text = *environmentValue + ";";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += ';';
    text += parts[i];
  }
  return text;
}

std::string LutrisOverrides(const OverrideEntries& overrides) {
  std::map<std::string, std::string> byName;
  for (const auto& [name, value] : overrides) {
    // Lutris turns a missing value into "" and leaves out what is no text.
    byName[name] = value.value_or("");
  }
  // Set after the loop so that it replaces any configured value.
  byName["winemenubuilder"] = "";
  static constexpr std::array<std::string_view, 6> Groups = {"n,b", "b,n", "b", "n", "d", ""};
  std::array<std::vector<std::string>, Groups.size()> names;
  for (auto [name, value] : byName) {
    // "native, builtin" becomes "native,builtin", then "native,b", then "n,b", which matches the
    // first group.
    ReplaceAll(value, " ", "");
    ReplaceAll(value, "builtin", "b");
    ReplaceAll(value, "native", "n");
    ReplaceAll(value, "disabled", "");
    const auto group = std::find(Groups.begin(), Groups.end(), value);
    if (group == Groups.end()) continue;
    names[static_cast<std::size_t>(group - Groups.begin())].push_back(name);
  }
  std::string text;
  // Group order fixes the output order; empty groups leave no stray ';'.
  for (std::size_t g = 0; g < Groups.size(); ++g) {
    if (names[g].empty()) continue;
    std::sort(names[g].begin(), names[g].end());
    if (!text.empty()) text += ';';
    for (std::size_t i = 0; i < names[g].size(); ++i) {
      if (i > 0) text += ',';
      text += names[g][i];
    }
    text += '=';
    text += Groups[g];
  }
  return text;
}

}  // namespace Wine::Frontends
