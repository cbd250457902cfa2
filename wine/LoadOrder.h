// Which of a DLL's two forms Wine maps for a name: its own built-in or the native file, in the
// order the DLL overrides give. Plain data in, decisions out: the registry, the environment and
// a front-end's launch settings are read elsewhere and handed in as override tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Wine {

// An order value as Wine reads it: of each comma- or space-separated item only its first letter
// counts, 'n' or 'b' in either case, anything else is passed over. No usable letter at all
// ("", "foo", a value that is no string) means disabled.
struct LoadOrder {
  // 'b' or 'n' for the first and the second form tried; '\0' where none.
  char first = 'b';
  char second = 'n';

  [[nodiscard]] static LoadOrder Parse(std::string_view value);
  [[nodiscard]] static LoadOrder Disabled() { return {'\0', '\0'}; }
  [[nodiscard]] bool disabled() const { return first == '\0'; }
  [[nodiscard]] bool startsWithBuiltin() const { return first == 'b'; }
  // As Wine's traces write it: "b,n", "n", "" for disabled.
  [[nodiscard]] std::string text() const;
  bool operator==(const LoadOrder&) const = default;
};

// Overrides of one source, by key in lower case ("oleaut32", "*riched32",
// "c:\windows\syswow64\comcat", "stdole2.tlb"): only a trailing ".dll" is dropped from a key.
using OverrideTable = std::unordered_map<std::string, LoadOrder>;

// The key of a module name or path as Wine compares it: lower case, without a trailing ".dll".
[[nodiscard]] std::string OverrideKey(std::string_view nameOrPath);

// Adds the entries of a WINEDLLOVERRIDES-format text to table: ';'-separated "names=order"
// entries, the names ','-separated, spaces around names and '=' dropped; an empty entry or one
// without '=' is skipped; a later entry for a name replaces an earlier one.
void AddOverrides(OverrideTable& table, std::string_view text);

enum class OverrideSource {
  Default,      // no override: Wine's own order, built-in first
  Environment,  // WINEDLLOVERRIDES, and what a front-end passes the same way at launch
  AppDefaults,  // HKCU\Software\Wine\AppDefaults\<program>\DllOverrides
  Global,       // HKCU\Software\Wine\DllOverrides
};

[[nodiscard]] std::string_view SourceName(OverrideSource source);

// The three sources in Wine's precedence, each looked at for a key before the next key is tried.
struct OverrideSources {
  OverrideTable environment;
  OverrideTable appDefaults;
  OverrideTable global;
};

struct Decision {
  LoadOrder order;
  OverrideSource source = OverrideSource::Default;
  std::string key;  // the key that matched, as the table holds it; empty for the default
};

// How a module is named when its order is looked up.
struct ModuleName {
  std::string windowsPath;  // its full Windows path, e.g. C:\windows\syswow64\OLEAUT32.DLL
  bool inSystemDirectory;   // it lies in the running program's own system directory
};

// Wine's search: the keys in turn (the full path without ".dll", or the bare name for a module
// in the program's system directory; then "*name"; then the bare name where the path came
// first), each through all three sources. The first hit decides; none gives the default.
[[nodiscard]] Decision DecideLoadOrder(const OverrideSources& sources, const ModuleName& module);

}  // namespace Wine
