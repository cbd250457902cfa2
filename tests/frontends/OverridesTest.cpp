// The WINEDLLOVERRIDES text Bottles and Lutris build from their configuration.
#include <gtest/gtest.h>

#include "wine/frontends/Overrides.h"

namespace {

using Wine::Frontends::BottlesOverrides;
using Wine::Frontends::LutrisOverrides;
using Wine::Frontends::OverrideEntries;

// Turns lists of DLL names and optional values into override text and compares it exactly,
// punctuation included. The Lutris cases are a table run through one parameterized test, while the
// Bottles rules are checked call by call. The two differ in order: Lutris groups names by value,
// Bottles keeps the order given.
struct LutrisCase {
  const char* name;
  OverrideEntries overrides;
  const char* expected;
};

class Lutris : public testing::TestWithParam<LutrisCase> {};

TEST_P(Lutris, Text) { EXPECT_EQ(LutrisOverrides(GetParam().overrides), GetParam().expected); }

// Groups come in the order n,b then b,n then b then n, with disabled names last. Spaces after a
// comma are accepted, so "native, builtin" becomes n,b. Within a group names sort by character
// code, which puts Mm before aa.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lutris,
    testing::Values(
        LutrisCase{"None", {}, "winemenubuilder="},
        LutrisCase{
            "Words",
            {{"a", "native"}, {"b", "builtin"}, {"c", "disabled"}, {"d", "native, builtin"}, {"e", "builtin,native"}},
            "d=n,b;e=b,n;b=b;a=n;c,winemenubuilder="},
        LutrisCase{"LettersAndD", {{"x", "n,b"}, {"y", "d"}, {"z", "b"}}, "x=n,b;z=b;y=d;winemenubuilder="},
        LutrisCase{"SortedWithinAGroup", {{"zz", "n"}, {"aa", "n"}, {"Mm", "n"}}, "Mm,aa,zz=n;winemenubuilder="},
        LutrisCase{
            "UnknownValuesLeftOut", {{"a", "Native"}, {"b", "n,b,x"}, {"c", "1"}, {"d", "nb"}}, "winemenubuilder="},
        LutrisCase{"NullIsDisabled", {{"a", std::nullopt}}, "a,winemenubuilder="},
        LutrisCase{"LastOfARepeatedNameWins", {{"a", "n"}, {"a", "b"}}, "a=b;winemenubuilder="},
        LutrisCase{"MenuBuilderAlwaysDisabled", {{"winemenubuilder", "native"}}, "winemenubuilder="}),
    [](const testing::TestParamInfo<LutrisCase>& param) { return std::string(param.param.name); });

TEST(Bottles, EnvironmentFirstThenEntriesInOrderThenTheMenuBuilder) {
  // With no variable there is no leading semicolon, unlike the empty variable below.
  EXPECT_EQ(BottlesOverrides(std::nullopt, {}), "winemenubuilder=''");
  EXPECT_EQ(BottlesOverrides(std::string("odbc32=n"), {{"zz", "b"}, {"aa", "n,b"}}),
            "odbc32=n;zz=b;aa=n,b;winemenubuilder=''");
  // An empty variable still counts: Bottles joins it with a ';' all the same.
  EXPECT_EQ(BottlesOverrides(std::string(""), {{"a", "n"}}), ";a=n;winemenubuilder=''");
  // Values go through as they are written; Wine reads them as it reads the variable.
  EXPECT_EQ(BottlesOverrides(std::nullopt, {{"a", "native,builtin"}, {"b", std::nullopt}, {"c", ""}}),
            "a=native,builtin;b=None;c=;winemenubuilder=''");
}

}  // namespace
