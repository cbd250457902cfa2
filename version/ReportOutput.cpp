#include "version/ReportOutput.h"

#include <cstddef>

namespace ReportOutput {

std::string PrintText(const std::vector<Module1::ReportRow>& rows) {
  const std::string report = Module1::ReportText(rows);
  std::string text;
  text.reserve(report.size());
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '\r' && i + 1 < report.size() && report[i + 1] == '\n') continue;
    text += report[i];
  }
  return text;
}

nlohmann::ordered_json JsonObject(const JsonHeader& header, const std::vector<Module1::ReportRow>& rows) {
  nlohmann::ordered_json object;
  object["formatVersion"] = JsonFormatVersion;
  object["programVersion"] = header.programVersion;
  if (header.prefix) object["prefix"] = *header.prefix;
  object["systemDirectory"] = header.systemDirectory;
  nlohmann::ordered_json components = nlohmann::ordered_json::array();
  for (const Module1::ReportRow& row : rows) {
    components.push_back({{"fileName", row.fileName},
                          {"recommendedVersion", row.recommendedVersion},
                          {"foundVersion", row.foundVersion}});
  }
  object["components"] = std::move(components);
  return object;
}

std::string JsonText(const nlohmann::ordered_json& object) {
  return object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

}  // namespace ReportOutput
