/*
 * Follows override text from its parsing to the decision for a module. LoadOrder::Parse reduces a
 * value to the letters n and b in order, AddOverrides files such orders in a table under the keys
 * that OverrideKey forms, and DecideLoadOrder searches three of these tables for the keys of one
 * module. Its answer is an order together with the source and the key that gave it.
 */
#include "wine/LoadOrder.h"

#include <gtest/gtest.h>

namespace {

using Wine::AddOverrides;
using Wine::DecideLoadOrder;
using Wine::LoadOrder;
using Wine::OverrideSource;
using Wine::OverrideSources;
using Wine::OverrideTable;

// Order values as Wine 8 read them from the registry and from WINEDLLOVERRIDES.
TEST(LoadOrderValue, OnlyEachItemsFirstLetterCounts) {
  // Items end at a comma or a space, so "nb" is one item and gives n, while "builtin native" gives
  // b,n. Items starting with another letter are dropped, as in "x,b", and so is a repeat. An empty
  // order is what remains of "disabled", of unknown words and of no text alike.
  const struct {
    const char* value;
    const char* order;
  } cases[] = {
      {"native,builtin", "n,b"},
      {"Native, Builtin", "n,b"},
      {"builtin", "b"},
      {"n", "n"},
      {"b,n", "b,n"},
      {"nb", "n"},
      {"bn", "b"},
      {"nat,bui", "n,b"},
      {"builtin native", "b,n"},
      {"x,b", "b"},
      {"n,b,x", "n,b"},
      {"N", "n"},
      {"", ""},
      {"foo", ""},
      {"x", ""},
      {"disabled", ""},
      {"d", ""},
      {" , ,", ""},
      {"n,n", "n"},
      {"  b", "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadOrder::Parse(c.value).text(), c.order) << '"' << c.value << '"';
}

// Keys are in lower case and keep any directory and any other extension. A bare ".dll" stays
// whole, since cutting it would leave an empty key.
TEST(OverrideKey, DropsOnlyATrailingDll) {
  EXPECT_EQ(Wine::OverrideKey("OLEAUT32.DLL"), "oleaut32");
  EXPECT_EQ(Wine::OverrideKey("stdole2.tlb"), "stdole2.tlb");
  EXPECT_EQ(Wine::OverrideKey("C:\\Windows\\SysWOW64\\Comcat.dll"), "c:\\windows\\syswow64\\comcat");
  EXPECT_EQ(Wine::OverrideKey(".dll"), ".dll");
  EXPECT_EQ(Wine::OverrideKey("winemenubuilder.exe"), "winemenubuilder.exe");
}

TEST(Overrides, WineDllOverridesSyntax) {
  // Semicolons part the entries, commas the names that share an order, and the first = ends the
  // names: "a=b=n" files the value "b=n" under a, which parses to b. An entry without = adds
  // nothing, but one with nothing after it adds an empty order, which is not the same as no entry.
  // For a repeated key the later entry wins.
  const struct {
    const char* text;
    std::vector<std::pair<std::string, std::string>> expected;  // key, order; nothing else there
  } cases[] = {
      {"oleaut32,msvcrt40=n;comcat=b", {{"oleaut32", "n"}, {"msvcrt40", "n"}, {"comcat", "b"}}},
      {" oleaut32 , msvcrt40 = n,b ", {{"oleaut32", "n,b"}, {"msvcrt40", "n,b"}}},
      {";;comcat=b;;", {{"comcat", "b"}}},
      {"comcat;riched32=n", {{"riched32", "n"}}},
      {"comcat=n;COMCAT=b", {{"comcat", "b"}}},
      {"mscoree,mshtml=", {{"mscoree", ""}, {"mshtml", ""}}},
      {"*riched32=n,b", {{"*riched32", "n,b"}}},
      {"oleaut32.dll=n", {{"oleaut32", "n"}}},
      {"stdole2.tlb=n", {{"stdole2.tlb", "n"}}},
      {"=n", {}},
      {",,=n", {}},
      {"", {}},
      {"a=b=n", {{"a", "b"}}},
  };
  for (const auto& c : cases) {
    OverrideTable table;
    AddOverrides(table, c.text);
    // The loop below looks only for expected keys, so it is the count that catches extra ones.
    EXPECT_EQ(table.size(), c.expected.size()) << c.text;
    for (const auto& [key, order] : c.expected) {
      const auto hit = table.find(key);
      ASSERT_NE(hit, table.end()) << c.text << ": " << key;
      EXPECT_EQ(hit->second.text(), order) << c.text << ": " << key;
    }
  }
}

// Stands in for the registry's tables too, so their keys have the same form as those from the
// environment. Empty text gives an empty table.
OverrideTable Table(const char* text) {
  OverrideTable table;
  AddOverrides(table, text);
  return table;
}

// Precedence as measured with WINEDEBUG=+module: per key all three sources, then the next key.
TEST(Precedence, KeysInTurnEachThroughAllSources) {
  const Wine::ModuleName wow64{"C:\\windows\\syswow64\\RICHED32.DLL", false};
  const Wine::ModuleName own{"C:\\windows\\system32\\RICHED32.DLL", true};
  // With the flag false, as for wow64, the full path is tried first, then *riched32, then
  // riched32, each in all three tables. So *riched32 in the global table beats riched32 in the
  // environment, although the environment is the first source for any single key. With the flag
  // true the path is not tried and riched32 goes before *riched32. A key found with an empty order
  // still ends the search.
  const struct {
    const char* name;
    const char* environment;
    const char* appDefaults;
    const char* global;
    Wine::ModuleName module;
    const char* order;
    OverrideSource source;
    const char* key;
  } cases[] = {
      {"nothing: built-in first", "", "", "", wow64, "b,n", OverrideSource::Default, ""},
      {"environment over the registry", "riched32=b", "", "riched32=n", own, "b", OverrideSource::Environment,
       "riched32"},
      {"app defaults over the global key", "", "riched32=n", "riched32=b", own, "n", OverrideSource::AppDefaults,
       "riched32"},
      {"environment over app defaults", "riched32=b", "riched32=n", "", own, "b", OverrideSource::Environment,
       "riched32"},
      {"wow64: *name in the registry over name in the environment", "riched32=b", "", "*riched32=n,b;riched32=b", wow64,
       "n,b", OverrideSource::Global, "*riched32"},
      {"own system directory: name in the registry over *name in the environment", "*riched32=n", "", "riched32=b", own,
       "b", OverrideSource::Global, "riched32"},
      {"wow64: the path first", "*riched32=b", "", "c:\\windows\\syswow64\\riched32=n", wow64, "n",
       OverrideSource::Global, "c:\\windows\\syswow64\\riched32"},
      {"own system directory: no path key", "", "", "c:\\windows\\system32\\riched32=n", own, "b,n",
       OverrideSource::Default, ""},
      {"disabled ends the search", "riched32=", "", "*riched32=n", own, "", OverrideSource::Environment, "riched32"},
      {"another name does not match", "riched20=n", "", "", wow64, "b,n", OverrideSource::Default, ""},
  };
  for (const auto& c : cases) {
    // All three tables have one type, so swapping two would still compile; the order is
    // environment, application defaults, global.
    const OverrideSources sources{Table(c.environment), Table(c.appDefaults), Table(c.global)};
    const Wine::Decision decision = DecideLoadOrder(sources, c.module);
    EXPECT_EQ(decision.order.text(), c.order) << c.name;
    // The order alone could come from the wrong entry: in the row where *riched32 beats the
    // environment, two tables hold riched32=b. Source and key tell which one answered; by default
    // the key is empty.
    EXPECT_EQ(decision.source, c.source) << c.name;
    EXPECT_EQ(decision.key, c.key) << c.name;
  }
}

}  // namespace
