// The table of built-ins looked for: names that meet in one slot, the slots wrapping round,
// growth, names too long for a slot, and forgetting.
#include "wine/BuiltinTable.h"

#include <limits.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Wine::BuiltinTable;

// Distinct for each name, so a lookup that stops at a neighbour's slot shows up as a wrong path.
std::string PathOf(const std::string& name) { return "/wine/" + name; }

// Share gives a null pointer for a name added with an empty path; reading it as "" lets one
// comparison serve names with and without a built-in.
std::string BuiltinIn(const BuiltinTable& table, const BuiltinTable::Slot& slot) {
  const BuiltinTable::Path shared = table.Share(slot);
  return shared ? *shared : "";
}

// The names n<i>.dll whose search starts at slot home of the table, the first count of them.
std::vector<std::string> NamesAt(const BuiltinTable& table, std::size_t home, std::size_t count) {
  std::vector<std::string> names;
  // Tries n0.dll, n1.dll and so on until enough of them have this home. Nothing else ends the
  // loop, so home must be a slot that HomeOf can return for this table.
  for (int i = 0; names.size() < count; ++i) {
    std::string name = "n" + std::to_string(i) + ".dll";
    if (table.HomeOf(name) == home) names.push_back(std::move(name));
  }
  return names;
}

TEST(BuiltinTable, NamesThatMeetInOneSlot) {
  BuiltinTable table;
  EXPECT_EQ(table.Find("oleaut32.dll"), nullptr) << "an empty table";
  // One Add comes first because the homes below are counted from FirstCapacity, and the table has
  // to have that capacity before HomeOf is asked.
  table.Add("first.dll", "", false);
  ASSERT_EQ(table.capacity(), BuiltinTable::FirstCapacity);
  // At slot 5, and at the last slot, whose followers are at the start.
  for (const std::size_t home : {std::size_t{5}, BuiltinTable::FirstCapacity - 1}) {
    // Twenty of the 21 names are added. The last shares their home but stays out, so looking for
    // it has to pass all twenty and still find nothing.
    const std::vector<std::string> names = NamesAt(table, home, 21);
    // Names at even places get a path, those at odd places none, and only the fourth is loaded, so
    // mixed-up slots differ in what they hold.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) table.Add(names[i], i % 2 ? "" : PathOf(names[i]), i == 3);
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      const BuiltinTable::Slot* slot = table.Find(names[i]);
      ASSERT_NE(slot, nullptr) << names[i];
      EXPECT_EQ(BuiltinIn(table, *slot), i % 2 ? "" : PathOf(names[i])) << names[i];
      EXPECT_EQ(slot->loaded, i == 3) << names[i];
    }
    EXPECT_EQ(table.Find(names.back()), nullptr) << "one of the slot's names not added";
  }
  // first.dll and twenty names at each of the two homes: 1 + 2 * 20 = 41.
  EXPECT_EQ(table.size(), 41u);
  EXPECT_EQ(table.capacity(), BuiltinTable::FirstCapacity) << "41 of 128 make it no larger";
}

TEST(BuiltinTable, NamesOfEveryLength) {
  constexpr std::size_t In = BuiltinTable::InPlace;
  const std::size_t lengths[] = {0, 1, 7, 8, 9, 16, In - 1, In, In + 1, NAME_MAX, NAME_MAX + 1, 3 * NAME_MAX};
  BuiltinTable table;
  std::vector<std::string> names;
  for (const std::size_t length : lengths) {
    // Names alike but for their last or their first byte, and for a length of their own.
    for (const char end : {'a', 'b'}) {
      std::string name(length, 'x');
      if (length > 0) name.back() = end;
      // The empty name has no last byte to change, so a second round would add the same name twice
      // and upset the count below.
      if (length == 0 && end == 'b') continue;
      names.push_back(name);
      if (length > 1) {
        // Each length above 1 gives four names; for 7 they are xxxxxxa, yxxxxxa, xxxxxxb and
        // yxxxxxb. Comparing only one end of a name, or only its length, would confuse them.
        name.front() = 'y';
        names.push_back(name);
      }
    }
  }
  for (const std::string& name : names) table.Add(name, PathOf(name), name.size() == In + 1);
  EXPECT_EQ(table.size(), names.size());
  for (const std::string& name : names) {
    const BuiltinTable::Slot* slot = table.Find(name);
    ASSERT_NE(slot, nullptr) << name.size();
    EXPECT_EQ(BuiltinIn(table, *slot), PathOf(name)) << name.size();
    EXPECT_EQ(slot->loaded, name.size() == In + 1) << name.size();
  }
  for (const std::size_t length : lengths) {
    // No name added contains a z, so this one is absent even where its length is in use: 7 + 2
    // gives 9.
    const std::string other(length + 2, 'z');
    EXPECT_EQ(table.Find(other), nullptr) << other.size();
    // Names of x alone were not added, as each ends in a or b; the empty name was added and is
    // left out here.
    if (length > 0) {
      EXPECT_EQ(table.Find(std::string(length, 'x')), nullptr) << "no name of " << length << " x";
    }
  }
}

TEST(BuiltinTable, GrowsAndKeepsEveryName) {
  BuiltinTable table;
  std::vector<std::string> names;
  // Plain pointers, which keep nothing alive: they serve to check that growth leaves each path
  // object where it was. Names without a path store null.
  std::vector<const std::string*> paths;
  for (int i = 0; i < 3000; ++i) {
    // Every seventh name longer than a slot holds.
    std::string name = (i % 7 == 0 ? std::string(NAME_MAX, 'l') : std::string()) + "dll" + std::to_string(i);
    // The slot is read before the next Add, which may make the table grow.
    const BuiltinTable::Slot& slot = table.Add(name, i % 2 ? "" : PathOf(name), i % 3 == 0);
    paths.push_back(table.Share(slot).get());
    names.push_back(std::move(name));
  }
  EXPECT_EQ(table.size(), names.size());
  EXPECT_GE(table.capacity(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const BuiltinTable::Slot* slot = table.Find(names[i]);
    ASSERT_NE(slot, nullptr) << names[i];
    EXPECT_EQ(table.Share(*slot).get(), paths[i]) << names[i] << ": the same path, not a copy";
    EXPECT_EQ(BuiltinIn(table, *slot), i % 2 ? "" : PathOf(names[i])) << names[i];
    EXPECT_EQ(slot->loaded, i % 3 == 0) << names[i];
  }
  EXPECT_EQ(table.Find("dll3000"), nullptr);
}

TEST(BuiltinTable, ClearForgetsAndLetsGo) {
  BuiltinTable table;
  BuiltinTable::Path held = table.Share(table.Add("oleaut32.dll", PathOf("oleaut32.dll"), false));
  // The weak pointer watches this path without holding it; after this line only the table does.
  const std::weak_ptr<const std::string> kept = table.Share(table.Add(std::string(NAME_MAX, 'c'), PathOf("c"), false));
  EXPECT_FALSE(kept.expired()) << "the table holds its paths";
  table.Clear();
  EXPECT_EQ(*held, "/wine/oleaut32.dll") << "a share held stays";
  EXPECT_FALSE(kept.expired()) << "the paths go together, once no share holds them";
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.Find("oleaut32.dll"), nullptr);
  EXPECT_EQ(table.Find(std::string(NAME_MAX, 'c')), nullptr);

  // Both values are the opposite of the first time, no path and loaded, so anything left over from
  // before Clear would show.
  table.Add("oleaut32.dll", "", true);
  const BuiltinTable::Slot* again = table.Find("oleaut32.dll");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(table.Share(*again), nullptr) << "added again, with what is known now";
  EXPECT_TRUE(again->loaded);
  EXPECT_EQ(*held, "/wine/oleaut32.dll");
  held.reset();
  EXPECT_TRUE(kept.expired()) << "the last share let go";
}

}  // namespace
