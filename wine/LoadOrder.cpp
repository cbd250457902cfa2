/*
 * Turns override texts into tables of load orders and picks the order that applies to a module.
 * Table filling and lookup build their keys with the same function, which is why a name written in
 * any case, with or without .dll, meets the module it means. The decision only reads the tables,
 * so they must be filled beforehand; with no match it yields built-in first, then native.
 */
#include "wine/LoadOrder.h"

#include <algorithm>
#include <array>

#include "text/AsciiCase.h"

namespace Wine {
namespace {

using Text::AsciiLower;

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string_view BaseName(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

LoadOrder LoadOrder::Parse(std::string_view value) {
  // Starts from disabled because a default LoadOrder already means b,n. "native, builtin" gives
  // n,b; in "b,b,n" the repeated b is ignored and n becomes the second form.
  LoadOrder order = Disabled();
  bool atItemStart = true;
  for (const char c : value) {
    if (c == ',' || c == ' ') {
      atItemStart = true;
      continue;
    }
    if (!atItemStart) continue;
    atItemStart = false;
    const char letter = AsciiLower(c);
    if (letter != 'b' && letter != 'n') continue;
    if (order.first == '\0') {
      order.first = letter;
    } else if (order.second == '\0' && letter != order.first) {
      order.second = letter;
    }
  }
  return order;
}

std::string LoadOrder::text() const {
  std::string out;
  if (first != '\0') out += first;
  if (second != '\0') {
    out += ',';
    out += second;
  }
  return out;
}

std::string OverrideKey(std::string_view nameOrPath) {
  std::string key = Text::AsciiLowered(nameOrPath);
  // The length test leaves a name that is just ".dll" whole, so its key does not become empty.
  if (key.size() > 4 && key.ends_with(".dll")) key.resize(key.size() - 4);
  return key;
}

void AddOverrides(OverrideTable& table, std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find(';');
    const std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // The order may itself hold commas, so the entry is cut at '=' before the names are split:
    // "x,y=n,b" gives both x and y the order n,b.
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    const LoadOrder order = LoadOrder::Parse(entry.substr(equals + 1));
    std::string_view names = entry.substr(0, equals);
    while (true) {
      const auto comma = names.find(',');
      const std::string_view name = Trimmed(names.substr(0, comma));
      if (!name.empty()) table.insert_or_assign(OverrideKey(name), order);
      if (comma == std::string_view::npos) break;
      names = names.substr(comma + 1);
    }
  }
}

std::string_view SourceName(OverrideSource source) {
  switch (source) {
    case OverrideSource::Default: return "Wine's default";
    case OverrideSource::Environment: return "WINEDLLOVERRIDES";
    case OverrideSource::AppDefaults: return "HKCU\\Software\\Wine\\AppDefaults\\<program>\\DllOverrides";
    case OverrideSource::Global: return "HKCU\\Software\\Wine\\DllOverrides";
  }
  return "";
}

Decision DecideLoadOrder(const OverrideSources& sources, const ModuleName& module) {
  if (sources.environment.empty() && sources.appDefaults.empty() && sources.global.empty()) return {};
  const std::string name = OverrideKey(BaseName(module.windowsPath));
  std::array<std::string, 3> keys;
  std::size_t count = 0;
  // In the system directory Foo.dll is looked up as foo, then *foo; elsewhere C:\app\Foo.dll gives
  // c:\app\foo, *foo and foo.
  if (module.inSystemDirectory) {
    keys[count++] = name;
    keys[count++] = "*" + name;
  } else {
    keys[count++] = OverrideKey(module.windowsPath);
    keys[count++] = "*" + name;
    keys[count++] = name;
  }
  const std::array<std::pair<const OverrideTable*, OverrideSource>, 3> tables{{
      {&sources.environment, OverrideSource::Environment},
      {&sources.appDefaults, OverrideSource::AppDefaults},
      {&sources.global, OverrideSource::Global},
  }};
  // Keys outside, tables inside: a full-path entry in the global table beats a *name entry in the
  // environment. Slots from count on are empty strings and are not looked up.
  for (std::size_t i = 0; i < count; ++i) {
    for (const auto& [table, source] : tables) {
      if (table->empty()) continue;
      if (const auto hit = table->find(keys[i]); hit != table->end()) return {hit->second, source, keys[i]};
    }
  }
  return {};
}

}  // namespace Wine
