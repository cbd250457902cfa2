#include "window/qt/JsonReport.h"

#include "window/qt/CheckedPrefix.h"

#include "version/Module1.h"
#include "version/ReportOutput.h"

namespace JsonReport {

std::string Text() {
  const std::vector<Module1::ReportRow> rows = Module1::CheckComponents();
  ReportOutput::JsonHeader header{DRVCHECK_VERSION, Module1::SystemDir, CheckedPrefix::Path().value_or(std::string())};
  nlohmann::ordered_json object = ReportOutput::JsonObject(header, rows);
  // --details adds each component's load-order findings here, as object["components"][i]["details"].
  return ReportOutput::JsonText(object);
}

}  // namespace JsonReport
