// One input is the text of a user.reg (the header is put in front where the input lacks it, so
// that the fuzzer spends its time in the body) and, the same bytes, a WINEDLLOVERRIDES value and
// an order value. Besides what the sanitizers catch, it checks what holds for any text: an order
// is made of 'b' and 'n' only, a disabled one has nothing after it, keys are in lower case, and
// a decision names its key exactly when an override made it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wine/LoadOrder.h"
#include "wine/RegistryFile.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckOrder(const Wine::LoadOrder& order) {
  for (const char c : {order.first, order.second}) Require(c == '\0' || c == 'b' || c == 'n');
  if (order.first == '\0') Require(order.second == '\0');
  if (order.first != '\0') Require(order.first != order.second);
}

void CheckTable(const Wine::OverrideTable& table) {
  for (const auto& [key, order] : table) {
    Require(!key.empty());
    for (const char c : key) Require(!(c >= 'A' && c <= 'Z'));
    CheckOrder(order);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string text(input);
  if (!input.starts_with("WINE REGISTRY")) text = "WINE REGISTRY Version 2\n" + text;

  const Wine::RegistryRead read = Wine::ParseRegistry(text, [](std::string_view) { return true; });
  Require(read.state == Wine::RegistryRead::State::Read || read.state == Wine::RegistryRead::State::NotRegistry);
  if (read.badLines > 0) Require(read.firstBadLine >= 1);
  Require(read.badLines <= text.size() + 1);

  Wine::OverrideSources sources;
  for (const auto& [path, values] : read.keys) {
    for (const char c : path) Require(!(c >= 'A' && c <= 'Z'));
    Wine::OverrideTable& table = path.find("appdefaults") != std::string::npos ? sources.appDefaults : sources.global;
    for (const auto& [name, value] : values) {
      if (name.empty()) continue;
      table.insert_or_assign(name, value.text ? Wine::LoadOrder::Parse(*value.text) : Wine::LoadOrder::Disabled());
    }
  }
  Wine::AddOverrides(sources.environment, input);
  CheckTable(sources.environment);
  CheckTable(sources.global);
  CheckOrder(Wine::LoadOrder::Parse(input));

  for (const bool own : {false, true}) {
    const Wine::Decision decision = Wine::DecideLoadOrder(
        sources, {own ? "C:\\windows\\system32\\OLEAUT32.DLL" : "C:\\windows\\syswow64\\oleaut32.dll", own});
    CheckOrder(decision.order);
    Require((decision.source == Wine::OverrideSource::Default) == decision.key.empty());
  }
  return 0;
}
